#!/usr/bin/env python3
"""The Windows game as a Windows user gets it: one exe that needs no DLL of
ours, installed beside its sample list, and the zip of that folder; the exe
run under wine from its installed place."""

import os
import re
import sys
import unittest
import zipfile

# The shared helpers, in ../process.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "process"))
import harness  # noqa: E402
from harness import SOURCE, program, runner  # noqa: E402

VISELICA = program("build/windows/game/viselica.exe")
BUILD = os.path.abspath(os.environ.get("VISELICA_BUILD_DIR", os.path.join(SOURCE, "build", "windows")))
OBJDUMP = os.environ.get("VISELICA_OBJDUMP", "x86_64-w64-mingw32-objdump")
RUNNER = runner("wine")
TIMEOUT = 120

# What every Windows has; a DLL of the compiler's (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll) would have to lie beside the exe.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll"}
CONTENTS = {"viselica.exe", "word.txt", "README.txt", "LICENSE.txt"}


def version():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.M).group(1)


class Package(unittest.TestCase):
    def folder(self):
        return harness.folder(self)

    def run_ok(self, args, **popen):
        """A run that must succeed, its group ended with the test."""
        r = harness.run(self, args, timeout=TIMEOUT, **popen)
        if r.returncode != 0:
            self.fail(f"{args} ended with status {r.returncode}, standard error {r.stderr!r}")
        return r

    def test_the_exe_needs_no_dll_beside_it(self):
        dump = self.run_ok([OBJDUMP, "-p", VISELICA], text=True).stdout
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        self.assertTrue(dlls, dump)
        self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_installed_side_by_side_and_played_from_elsewhere(self):
        prefix = self.folder()
        self.run_ok(["cmake", "--install", BUILD, "--prefix", prefix])
        self.assertEqual(set(os.listdir(prefix)), CONTENTS)
        # No word.txt in the current folder: the sample beside the exe plays.
        # Every word of it starts with a letter of the board's mask of stars.
        elsewhere = self.folder()
        game = harness.run(self, RUNNER + [os.path.join(prefix, "viselica.exe")], cwd=elsewhere,
                           input=b"3", timeout=TIMEOUT)
        self.assertEqual((game.returncode, game.stderr), (1, b""))
        self.assertTrue(game.stdout.startswith('Игра "Виселица"\r\n'.encode("cp866")), game.stdout)
        self.assertIn("Угаданные символы: *".encode("cp866"), game.stdout)

    def test_started_from_its_own_folder_without_a_list_it_names_the_list_once(self):
        prefix = self.folder()
        self.run_ok(["cmake", "--install", BUILD, "--prefix", prefix])
        os.remove(os.path.join(prefix, "word.txt"))
        game = harness.run(self, RUNNER + [os.path.join(prefix, "viselica.exe")], cwd=prefix,
                           input=b"3", timeout=TIMEOUT, env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual((game.returncode, game.stdout), (1, b""))
        message = game.stderr.decode("cp866")
        self.assertEqual(message.count("word.txt"), 1, message)
        self.assertIn(prefix.replace("/", "\\") + "\\word.txt", message)

    def test_a_folder_named_word_txt_is_refused_and_not_the_sample_played(self):
        prefix = self.folder()
        self.run_ok(["cmake", "--install", BUILD, "--prefix", prefix])
        elsewhere = self.folder()
        os.mkdir(os.path.join(elsewhere, "word.txt"))
        game = harness.run(self, RUNNER + [os.path.join(prefix, "viselica.exe")], cwd=elsewhere,
                           input=b"3", timeout=TIMEOUT,
                           env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual((game.returncode, game.stdout), (1, b""))
        message = game.stderr.decode("cp866")
        self.assertTrue(message.startswith("viselica: ") and message.endswith("\r\n"), message)
        self.assertIn("word.txt: a folder, not a file", message)

    def test_help_names_the_sample_beside_the_exe(self):
        prefix = self.folder()
        self.run_ok(["cmake", "--install", BUILD, "--prefix", prefix])
        out = self.run_ok(RUNNER + [os.path.join(prefix, "viselica.exe"), "--help"],
                  env=dict(os.environ, LC_ALL="C")).stdout
        self.assertIn(b"list beside viselica.exe:\r\n  Z:" + prefix.replace("/", "\\").encode()
                      + b"\\word.txt\r\n", out)
        # Each line whole in the console's 80 columns, none cut short.
        self.assertTrue(out.endswith(b"input ended or the\r\n     console window was closed; the "
                                     b"game's output could not be written;\r\n     Ctrl-Break\r\n"),
                        out)
        # The quit key of the console, not the terminal's.
        self.assertIn(b"two guesses. Ctrl-Break\r\nends the game.\r\n", out)
        self.assertNotIn(b"Ctrl-\\", out)
        out = self.run_ok(RUNNER + [os.path.join(prefix, "viselica.exe"), "--version"]).stdout
        self.assertTrue(out.startswith(f"viselica {version()}\r\n".encode()), out)

    def test_help_speaks_the_display_language(self):
        # wine takes the display language from the locale it starts in; the
        # game asks Windows for it, with no locale variable left in the
        # environment that cmd hands it, as on Windows itself.
        exe = "Z:" + os.path.join(BUILD, "game", "viselica.exe").replace("/", "\\")
        ru = b""
        for locale, first in (("ru_RU.UTF-8", "Использование: viselica"), ("C.UTF-8", "Usage: viselica")):
            with self.subTest(locale=locale):
                env = dict(os.environ, LC_ALL=locale)
                out = self.run_ok(RUNNER + ["cmd", "/c", f"set LC_ALL=&& set LANG=&& set LC_MESSAGES=&& "
                                                 f"{exe} --help"], env=env).stdout
                ru = ru or out
                self.assertTrue(out.startswith(first.encode("cp866") + b" "), out[:40])
        # In Russian, the window's own words; the quotes and the dash CP866 lacks
        # written as " and -.
        for words in ('Игра "Виселица" в', "клавиша - это", "рядом с viselica.exe", "word.txt в текущей папке",
                      "или окно консоли закрыто;"):
            self.assertIn(words.encode("cp866"), ru, words)

    def test_zip(self):
        out = self.folder()
        self.run_ok(["cpack", "-G", "ZIP", "-B", out], cwd=BUILD)
        name = f"viselica-{version()}-win64"
        with zipfile.ZipFile(os.path.join(out, name + ".zip")) as z:
            files = {n for n in z.namelist() if not n.endswith("/")}
            self.assertEqual(files, {f"{name}/{f}" for f in CONTENTS})
            with open(os.path.join(BUILD, "game", "word.txt"), "rb") as sample:
                self.assertEqual(z.read(f"{name}/word.txt"), sample.read())
            exe = z.read(f"{name}/viselica.exe")
            texts = {f: z.read(f"{name}/{f}") for f in ("word.txt", "README.txt", "LICENSE.txt")}
        # As Notepad opens and saves them: UTF-8 with a byte order mark for
        # the words, CR LF line ends for all three.
        with open(os.path.join(SOURCE, "data", "words.utf8.txt"), encoding="utf-8") as f:
            words = f.read()
        self.assertEqual(texts["word.txt"], ("\ufeff" + words.replace("\n", "\r\n")).encode())
        for f, text in texts.items():
            with self.subTest(file=f):
                self.assertGreater(text.count(b"\r\n"), 10)
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))
        self.assertEqual(exe[:2], b"MZ")


if __name__ == "__main__":
    unittest.main(verbosity=2)
