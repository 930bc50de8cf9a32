#!/usr/bin/env python3
"""--help, -h and --version: answered instead of a game, in the locale's language
and encoding; any other argument leaves the game as it is."""

import os
import termios
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import VISELICA, locale_env  # noqa: E402

ENGLISH = dict(os.environ, LC_ALL="C.UTF-8")
ENGLISH.pop("LANGUAGE", None)
DEADLINE = 20  # seconds for any one run, sanitizers included


class Options(unittest.TestCase):
    def setUp(self):
        self.folder = harness.folder(self)

    def run_game(self, args, env, keys=b"", **popen):
        return harness.run(self, [VISELICA, *args], cwd=self.folder, env=env, input=keys,
                           timeout=DEADLINE, **popen)

    def test_answered_without_a_board_or_a_word_list(self):
        # A word.txt that is a folder fails any game at its first read.
        os.mkdir(os.path.join(self.folder, "word.txt"))
        for args, first_line in [(["--help"], "Usage: viselica [-h | --help | --version]"),
                                 (["-h"], "Usage: viselica [-h | --help | --version]"),
                                 (["--version"], "viselica 1.0"),
                                 (["--help", "--version"], "Usage: viselica [-h | --help | --version]"),
                                 (["--version", "x"], "viselica 1.0")]:
            with self.subTest(args=args):
                r = self.run_game(args, ENGLISH, keys=b"3")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                out = r.stdout.decode("utf-8")
                self.assertEqual(out.split("\n")[0], first_line)
                self.assertTrue(out.endswith("\n") and "\r" not in out and "\x1b" not in out)
                self.assertNotIn("Виселица", out)

    def test_russian_in_a_koi8r_locale(self):
        env = locale_env(self, "ru_RU.KOI8-R", "ru_RU", "KOI8-R")
        for args, text in [(["--help"], "Использование: viselica"),
                           (["--version"], "Лицензия MIT: можно свободно использовать")]:
            with self.subTest(args=args):
                r = self.run_game(args, env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(text.encode("koi8-r"), r.stdout)
                self.assertNotIn(b"?", r.stdout.replace(b"[-h | --help | --version]", b""),
                                 "a character of the text is missing from KOI8-R")

    def test_a_failed_write_is_status_one(self):
        with open("/dev/full", "wb") as full:
            r = self.run_game(["--help"], ENGLISH, None, stdout=full)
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
                    r = self.run_game(["--help"], ENGLISH, None, stdin=follower)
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
        plain = self.run_game([], ENGLISH, keys)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertIn("Вы выиграли.".encode("cp866"), plain.stdout)
        for args in (["--hel"], ["--help=1"], ["-help"], ["-v"], ["x", "--help"], [""]):
            with self.subTest(args=args):
                r = self.run_game(args, ENGLISH, keys)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, plain.stdout, b""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
