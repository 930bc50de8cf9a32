#!/usr/bin/env python3
"""The shipped word list, and the game as `cmake --install` and the Debian package lay it out:
the files in place, the manual pages clean, one whole game won on the installed list."""

import collections
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import pexpect

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("VISELICA_BUILD_DIR", os.path.join(SOURCE, "build", "default"))
PREFIX = os.environ.get("VISELICA_PREFIX", "/usr/local")  # the prefix the build was configured for

# Where things go under a prefix.
GAME = "games/viselica"
SAMPLE = "share/games/viselica/word.txt"
# The Russian page is UTF-8 (-k) and needs a device with Cyrillic glyphs, as man uses.
PAGES = {"share/man/man6/viselica.6": [], "share/man/ru/man6/viselica.6": ["-k", "-Tutf8"]}

MAX_LETTERS = 48
ATTEMPTS = 10


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(*cmd, **kwargs):
    return subprocess.run(cmd, capture_output=True, timeout=120, check=False, **kwargs)


class WordList(unittest.TestCase):
    def setUp(self):
        self.source = read(os.path.join(SOURCE, "data", "words.utf8.txt")).decode("utf-8")

    def test_cp866_list_is_the_source_converted(self):
        self.assertEqual(read(os.path.join(SOURCE, "word.txt")), self.source.encode("cp866"))

    def test_words_follow_the_rules(self):
        self.assertTrue(self.source.endswith("\n"), "the last line has no line feed")
        self.assertNotIn("\r", self.source)
        words = self.source[:-1].split("\n")
        self.assertGreaterEqual(len(words), 500)
        bad = [w for w in words if not re.fullmatch(f"[а-яё]{{1,{MAX_LETTERS}}}", w)]
        self.assertEqual(bad, [], "not lower-case Cyrillic letters only, or empty, or too long")
        # "е" and "ё" spellings of one word are one word.
        seen = collections.Counter(w.replace("ё", "е") for w in words)
        self.assertEqual([w for w, n in seen.items() if n > 1], [], "duplicates")


def next_guess(words, mask, guessed):
    """The words the screen still allows, and the unguessed letter that most of them hold."""
    fits = [w for w in words if len(w) == len(mask) and all(
        c == m if m != "*" else c not in guessed for c, m in zip(w, mask))]
    counts = collections.Counter(c for w in fits for c in set(w) - guessed)
    return fits, max(sorted(counts), key=counts.__getitem__) if counts else None


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.tmp.name, "prefix")
        cls.install = run("cmake", "--install", BUILD, "--prefix", cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.assertEqual(self.install.returncode, 0, self.install.stderr.decode(errors="replace"))

    def check_tree(self, root):
        """The three kinds of installed file under `root`, a prefix."""
        game = os.path.join(root, GAME)
        self.assertTrue(os.path.isfile(game) and os.access(game, os.X_OK), game)
        self.assertEqual(read(os.path.join(root, SAMPLE)), read(os.path.join(SOURCE, "word.txt")))
        for page in PAGES:
            text = read(os.path.join(root, page)).decode("utf-8")
            self.assertTrue(text.startswith(".") and ".TH VISELICA 6" in text, page)
            self.assertNotIn("@", text, f"{page}: a placeholder was left unfilled")
            self.assertIn(f"{PREFIX}/{SAMPLE}", text, f"{page} does not name the sample list")

    def test_files_in_place(self):
        self.check_tree(self.root)

    def test_pages_format_without_warnings(self):
        if shutil.which("groff") is None:
            self.skipTest("groff is not installed, so the pages cannot be checked")
        for page, options in PAGES.items():
            with self.subTest(page=page):
                r = run("groff", *options, "-ww", "-z", "-man", os.path.join(self.root, page))
                self.assertEqual((r.returncode, r.stderr.decode(errors="replace")), (0, ""))

    def test_missing_lists_are_both_named(self):
        sample = os.path.join(self.root, SAMPLE)
        os.rename(sample, sample + ".away")
        self.addCleanup(os.rename, sample + ".away", sample)
        with tempfile.TemporaryDirectory() as folder:
            r = run(os.path.join(self.root, GAME), cwd=folder, stdin=subprocess.DEVNULL,
                    env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        err = r.stderr.decode("utf-8")
        self.assertIn("word.txt", err)
        self.assertIn(f" {sample}\n", err)

    def test_one_game_won_on_the_installed_list(self):
        # The word is drawn at random and a fixed key sequence would run out of
        # attempts, so the test reads the board and guesses from the list. The
        # folder holds no word.txt: the game plays the list installed with it.
        with tempfile.TemporaryDirectory() as folder:
            words = read(os.path.join(self.root, SAMPLE)).decode("cp866").split("\n")[:-1]
            child = pexpect.spawn(os.path.join(self.root, GAME), cwd=folder, encoding="utf-8",
                                  timeout=20, env=dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm"))
            self.addCleanup(child.close, force=True)
            guessed = set()
            while True:
                over = child.expect(["Нажмите русскую букву", "Выход из программы"])
                mask = re.findall(r"Угаданные символы: ([^\r\n\x1b]*)", child.before)[-1]
                if over:
                    break
                fits, guess = next_guess(words, mask, guessed)
                self.assertTrue(fits, f"no word of the list fits {mask!r} after {sorted(guessed)}")
                guessed.add(guess)
                child.send(guess)
            misses = len(guessed - set(mask))
            self.assertIn("Вы выиграли.", child.before, f"lost on {mask!r}, {misses} misses")
            self.assertIn(mask, words)
            self.assertIn(f"Продолжение игры ({ATTEMPTS - misses} попыток)", child.before)
            child.send("3")
            child.expect(pexpect.EOF)
            child.close()
        self.assertEqual((child.exitstatus, child.signalstatus), (0, None))

    def test_debian_package(self):
        if shutil.which("dpkg-deb") is None:
            self.skipTest("dpkg-deb is not installed, so the package cannot be read")
        out = os.path.join(self.tmp.name, "package")
        r = run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                "-G", "DEB", "-B", out)
        self.assertEqual(r.returncode, 0, (r.stdout + r.stderr).decode(errors="replace"))
        (deb,) = glob.glob(os.path.join(out, "*.deb"))
        fields = run("dpkg-deb", "-f", deb, "Package", "Section", "Depends").stdout.decode()
        self.assertIn("Package: viselica\n", fields)
        self.assertIn("Section: games\n", fields)
        if shutil.which("dpkg-shlibdeps"):
            self.assertRegex(fields, r"Depends: .*\blibc6\b")
        tree = os.path.join(self.tmp.name, "unpacked")
        self.assertEqual(run("dpkg-deb", "-x", deb, tree).returncode, 0)
        self.check_tree(tree + PREFIX)


if __name__ == "__main__":
    unittest.main(verbosity=2)
