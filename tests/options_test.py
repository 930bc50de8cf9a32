#!/usr/bin/env python3
"""--help, -h and --version: answered instead of a game, in the locale's language
and encoding; any other argument leaves the game as it is."""

import os
import subprocess
import termios
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_test import koi8r_environment  # noqa: E402

VISELICA = os.path.abspath(os.environ.get("VISELICA", "build/default/game/viselica"))
ENGLISH = dict(os.environ, LC_ALL="C.UTF-8")
ENGLISH.pop("LANGUAGE", None)


def run(args, folder, env, keys=b""):
    return subprocess.run([VISELICA, *args], cwd=folder, env=env, input=keys,
                          capture_output=True, timeout=20, check=False)


class Options(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.folder = tmp.name

    def test_answered_without_a_board_or_a_word_list(self):
        # A word.txt that is a folder fails any game at its first read.
        os.mkdir(os.path.join(self.folder, "word.txt"))
        for args, first_line in [(["--help"], "Usage: viselica [-h | --help | --version]"),
                                 (["-h"], "Usage: viselica [-h | --help | --version]"),
                                 (["--version"], "viselica 1.0"),
                                 (["--help", "--version"], "Usage: viselica [-h | --help | --version]"),
                                 (["--version", "x"], "viselica 1.0")]:
            with self.subTest(args=args):
                r = run(args, self.folder, ENGLISH, keys=b"3")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                out = r.stdout.decode("utf-8")
                self.assertEqual(out.split("\n")[0], first_line)
                self.assertTrue(out.endswith("\n") and "\r" not in out and "\x1b" not in out)
                self.assertNotIn("Виселица", out)

    def test_russian_in_a_koi8r_locale(self):
        env = koi8r_environment(self, tempfile.mkdtemp(dir=self.folder))
        for args, text in [(["--help"], "Использование: viselica"),
                           (["--version"], "Лицензия MIT: можно свободно использовать")]:
            with self.subTest(args=args):
                r = run(args, self.folder, env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(text.encode("koi8-r"), r.stdout)
                self.assertNotIn(b"?", r.stdout.replace(b"[-h | --help | --version]", b""),
                                 "a character of the text is missing from KOI8-R")

    def test_a_failed_write_is_status_one(self):
        with open("/dev/full", "wb") as full:
            r = subprocess.run([VISELICA, "--help"], cwd=self.folder, env=ENGLISH,
                               stdout=full, capture_output=False, timeout=20, check=False)
        self.assertEqual(r.returncode, 1)

    def test_help_names_the_quit_character_the_terminal_has(self):
        # Keys from a terminal whose quit character is set as stty sets it.
        for quit, sentence, status in [
                (b"\x1c", "Ctrl-\\ (the\nterminal's quit character) ends the game.", "written; Ctrl-\\\n"),
                (b"\x18", "Ctrl-X (the\nterminal's quit character) ends the game.", "written; Ctrl-X\n"),
                (b"\x7f", "Ctrl-? (the\nterminal's quit character) ends the game.", "written; Ctrl-?\n"),
                (b"\0", "No key ends the game early: the terminal's quit character is disabled.",
                 "could not be written\n")]:
            with self.subTest(quit=quit):
                leader, follower = os.openpty()
                self.addCleanup(os.close, leader)
                try:
                    settings = termios.tcgetattr(follower)
                    settings[6][termios.VQUIT] = quit
                    termios.tcsetattr(follower, termios.TCSANOW, settings)
                    r = subprocess.run([VISELICA, "--help"], cwd=self.folder, env=ENGLISH,
                                       stdin=follower, capture_output=True, timeout=20)
                finally:
                    os.close(follower)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                out = r.stdout.decode("utf-8")
                self.assertIn(sentence, out)
                self.assertTrue(out.endswith(status), out)

    def test_other_arguments_leave_the_game_unchanged(self):
        with open(os.path.join(self.folder, "word.txt"), "wb") as f:
            f.write("кот\n".encode("cp866"))
        keys = "акот3".encode("cp866")
        plain = run([], self.folder, ENGLISH, keys)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertIn("Вы выиграли.".encode("cp866"), plain.stdout)
        for args in (["--hel"], ["--help=1"], ["-help"], ["-v"], ["x", "--help"], [""]):
            with self.subTest(args=args):
                r = run(args, self.folder, ENGLISH, keys)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, plain.stdout, b""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
