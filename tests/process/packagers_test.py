#!/usr/bin/env python3
"""The game as distributions build it, from a `git archive` tarball of the
commit: a plain Release configure (no preset), built and tested; and the RPM,
built by rpmbuild from the build file that configure writes, with Fedora's compiler
flags, its %check running the tests, then linted, laid out and played.

Run by tools/test.sh as a stage of its own (some minutes): it builds the
game twice. Needs git, rpmbuild, rpmlint and appstreamcli (tools/deps.sh)."""

import email.utils
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import SOURCE, WON, LOST, run_alone, t  # noqa: E402

BUILD_DEADLINE = 1200  # seconds for a build with its tests, a loaded machine included
JOBS = "8"
# Fedora's default compiler flags (redhat-rpm-config), less its gcc option
# files, which are Fedora's own.
FEDORA_CFLAGS = ("-O2 -flto=auto -ffat-lto-objects -fexceptions -g -grecord-gcc-switches -pipe"
                 " -Wall -Werror=format-security -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3"
                 " -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong -m64 -mtune=generic"
                 " -fasynchronous-unwind-tables -fstack-clash-protection -fcf-protection")
FEDORA_LDFLAGS = "-Wl,-z,relro -Wl,--as-needed -Wl,-z,now -flto=auto"


def version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(viselica VERSION (\S+)", f.read(), re.M).group(1)


def text(result):
    return (result.stdout + result.stderr).decode(errors="replace")


def clean_validation(test, argv):
    """appstreamcli passes a file it has notes on too: only its clean line will do."""
    r = subprocess.run(["appstreamcli", *argv, "--pedantic", "--no-net", "--explain"],
                       capture_output=True, text=True, timeout=60, check=False)
    test.assertEqual((r.returncode, r.stdout.strip()), (0, "✔ Validation was successful."),
                     r.stderr)


class Builds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="viselica-packagers-")
        top = cls.tmp.name
        cls.version = version()
        name = f"viselica-{cls.version}"
        os.makedirs(os.path.join(top, "rpmbuild", "SOURCES"))
        cls.tarball = os.path.join(top, "rpmbuild", "SOURCES", name + ".tar.gz")
        cls.archive = run_alone(["git", "-C", SOURCE, "archive", f"--prefix={name}/", "-o",
                                 cls.tarball, "HEAD"], timeout=60)
        cls.sources = os.path.join(top, name)
        cls.plain = os.path.join(top, "plain")
        cls.steps = {}
        if cls.archive.returncode != 0:
            return
        subprocess.run(["tar", "-xzf", cls.tarball, "-C", top], check=True, timeout=60)
        env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=JOBS)
        # What a packager runs: no preset, no generator, no flags of ours.
        for step, argv in [
                ("configure", ["cmake", "-S", cls.sources, "-B", cls.plain,
                               "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=ON"]),
                ("build", ["cmake", "--build", cls.plain]),
                # The package test builds the Debian package from the
                # sources again, which the default suite does already.
                ("ctest", ["ctest", "--test-dir", cls.plain, "-j", JOBS, "-E", "^package$",
                           "--output-on-failure"]),
                ("rpmbuild", ["rpmbuild", "-ba", "--nodeps",
                              "--define", f"_topdir {top}/rpmbuild",
                              "--define", f"_smp_mflags -j{JOBS}",
                              "--define", f"optflags {FEDORA_CFLAGS}",
                              "--define", f"build_ldflags {FEDORA_LDFLAGS}",
                              os.path.join(cls.plain, "packaging", "viselica.spec")])]:
            cls.steps[step] = run_alone(argv, cwd=top, env=env, timeout=BUILD_DEADLINE)
            if cls.steps[step].returncode != 0:
                break
        rpms = glob.glob(os.path.join(top, "rpmbuild", "RPMS", "*", f"{name}-*.rpm"))
        cls.rpm = rpms[0] if len(rpms) == 1 else None
        cls.srpms = glob.glob(os.path.join(top, "rpmbuild", "SRPMS", f"{name}-*.src.rpm"))
        cls.root = os.path.join(top, "root")
        if cls.rpm:
            os.makedirs(cls.root)
            subprocess.run(f"rpm2cpio {cls.rpm} | cpio -idm --quiet", shell=True, cwd=cls.root,
                           check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def step(self, name):
        self.assertEqual(self.archive.returncode, 0, text(self.archive))
        self.assertIn(name, self.steps, "an earlier step failed")
        self.assertEqual(self.steps[name].returncode, 0, text(self.steps[name])[-20000:])
        return text(self.steps[name])

    def test_plain_release_build_keeps_warnings_warnings(self):
        # Release is -O3, where g++ 12 warns most: none is left to see.
        self.assertNotIn("warning:", self.step("build"))
        with open(os.path.join(self.plain, "CMakeCache.txt"), encoding="utf-8") as f:
            self.assertIn("\nVISELICA_WERROR:BOOL=OFF\n", f.read())
        with open(os.path.join(self.plain, "compile_commands.json"), encoding="utf-8") as f:
            self.assertNotRegex(f.read(), r"\s-Werror\s")

    def test_plain_release_build_passes_its_tests(self):
        self.assertRegex(self.step("ctest"), r"\n100% tests passed, 0 tests failed out of \d+")

    def test_rpm_built_with_fedora_s_flags_and_tested(self):
        out = self.step("rpmbuild")
        self.assertIn(" -flto=auto ", out)
        self.assertNotIn("warning:", out)
        self.assertRegex(out, r"\n100% tests passed, 0 tests failed out of \d+")
        self.assertIsNotNone(self.rpm, "no binary RPM")
        self.assertEqual(len(self.srpms), 1, "no source RPM")

    def test_rpmlint_finds_no_error(self):
        self.step("rpmbuild")
        build_file = os.path.join(self.plain, "packaging", "viselica.spec")
        r = run_alone(["rpmlint", "-r", os.path.join(self.sources, "packaging", "viselica.rpmlintrc"),
                       build_file, *self.srpms, self.rpm], timeout=300)
        out = text(r)
        self.assertEqual([line for line in out.splitlines() if re.search(r": E: ", line)], [], out)
        self.assertRegex(out, r"\b0 errors\b")
        self.assertEqual(r.returncode, 0, out)

    def test_files_in_their_places(self):
        self.step("rpmbuild")
        r = run_alone(["rpm", "-qlp", self.rpm], timeout=60)
        files = set(r.stdout.decode().split())
        for path in ["/usr/games/viselica", "/usr/bin/viselica",
                     "/usr/share/games/viselica/word.txt",
                     "/usr/share/applications/viselica.desktop",
                     "/usr/share/icons/hicolor/scalable/apps/viselica.svg",
                     "/usr/share/metainfo/org.example.viselica.metainfo.xml"]:
            with self.subTest(path=path):
                self.assertIn(path, files)
        # Fedora's folder is the name's; Debian's rpm still adds the version.
        self.assertTrue([f for f in files
                         if re.fullmatch(r"/usr/share/licenses/viselica(-[\d.]+)?/LICENSE", f)])
        for page in ["/usr/share/man/man6/viselica.6", "/usr/share/man/ru/man6/viselica.6"]:
            with self.subTest(page=page):
                self.assertTrue(any(f.startswith(page) for f in files), page)
        self.assertFalse([f for f in files if "/debian" in f or f.endswith("/copyright")])
        self.assertEqual(os.readlink(os.path.join(self.root, "usr/bin/viselica")),
                         "../games/viselica")
        with open(os.path.join(self.root, "usr/share/applications/viselica.desktop"),
                  encoding="utf-8") as f:
            self.assertIn("\nExec=/usr/games/viselica\n", f.read())
        clean_validation(self, ["validate-tree", self.root])

    def test_changelog_is_the_debian_one(self):
        self.step("rpmbuild")
        r = run_alone(["rpm", "-qp", "--changelog", self.rpm], timeout=60)
        heads = re.findall(r"^\* (\w{3} \w{3} \d\d \d{4}) .* - (\S+)-1$", r.stdout.decode(), re.M)
        debian = subprocess.run(["dpkg-parsechangelog", "-l",
                                 os.path.join(self.plain, "packaging", "changelog"), "--all",
                                 "--format", "rfc822"], capture_output=True, text=True,
                                timeout=60, check=True).stdout
        entries = [(email.utils.parsedate_to_datetime(d).strftime("%a %b %d %Y"), v)
                   for v, d in re.findall(r"^Version: (.+)\n(?:.+\n)*?Date: (.+)$", debian, re.M)]
        self.assertEqual(heads, entries)
        self.assertEqual(heads[0][1], self.version)

    def test_the_rpm_s_game_plays(self):
        """From the PATH's link: a list of one's own, then the installed one."""
        self.step("rpmbuild")
        game = os.path.join(self.root, "usr", "bin", "viselica")
        own = os.path.join(self.tmp.name, "own")
        os.makedirs(own, exist_ok=True)
        with open(os.path.join(own, "word.txt"), "wb") as f:
            f.write(t("кот") + b"\r\n")
        elsewhere = os.path.join(self.tmp.name, "elsewhere")
        os.makedirs(elsewhere, exist_ok=True)
        # Latin letters are never in a Russian word: ten misses lose any game.
        for folder, keys, end in [(own, t("кот") + b"3", WON),
                                  (elsewhere, b"qwertyuiop" + b"3", LOST)]:
            with self.subTest(folder=os.path.basename(folder)):
                r = run_alone([game], input=keys, cwd=folder, timeout=30)
                self.assertEqual(r.returncode, 0, text(r))
                self.assertIn(t(end), r.stdout)
                self.assertEqual(r.stderr, b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
