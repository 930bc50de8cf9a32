#!/usr/bin/env python3
"""The shipped word list, and the game as `cmake --install` lays it out under a prefix given
only at install time: the files in place, the manual pages compressed and clean, the desktop
entry valid, and the installed game finding its list from wherever it is started."""

import collections
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import pexpect

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (BUILD, DESKTOP, GAME, PAGES, PREFIX, SAMPLE, SOURCE, check_tree,  # noqa: E402
                     read)

MAX_LETTERS = 48
ATTEMPTS = 10


def run(*cmd, **kwargs):
    return harness.run_alone(cmd, timeout=120, **kwargs)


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

    def test_files_in_place(self):
        check_tree(self, self.root, self.root)

    def test_pages_format_without_warnings(self):
        if shutil.which("groff") is None:
            self.skipTest("groff is not installed, so the pages cannot be checked")
        for page, options in PAGES.items():
            with self.subTest(page=page):
                text = gzip.decompress(read(os.path.join(self.root, page)))
                r = run("groff", *options, "-ww", "-z", "-man", input=text)
                self.assertEqual((r.returncode, r.stderr.decode(errors="replace")), (0, ""))

    def test_missing_lists_are_both_named(self):
        sample = os.path.join(self.root, SAMPLE)
        os.rename(sample, sample + ".away")
        self.addCleanup(os.rename, sample + ".away", sample)
        with tempfile.TemporaryDirectory() as folder:
            r = harness.run(self, [os.path.join(self.root, GAME)], cwd=folder, timeout=60,
                            stdin=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        err = r.stderr.decode("utf-8")
        self.assertIn("word.txt", err)
        self.assertIn(f" {sample}\n", err)
        self.assertNotIn(PREFIX + "/", err)  # the prefix configured, not the one installed to

    def test_local_word_txt_wins(self):
        word = "щуп"
        self.assertNotIn(word, read(os.path.join(self.root, SAMPLE)).decode("cp866").split("\n"))
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "word.txt"), "wb") as f:
                f.write(f"{word}\n".encode("cp866"))
            r = harness.run(self, [os.path.join(self.root, GAME)], cwd=folder, timeout=60,
                            input=f"{word}3".encode("cp866"))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        out = r.stdout.decode("cp866")
        self.assertIn("Угаданные символы: ***\r\n", out)
        self.assertIn(f"Угаданные символы: {word}", out)
        self.assertIn("Вы выиграли.", out)

    def test_help_names_the_installed_list(self):
        r = harness.run(self, [os.path.join(self.root, GAME), "--help"], timeout=60,
                        env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertIn(f" {os.path.join(self.root, SAMPLE)}\n", r.stdout.decode("utf-8"))

    def test_desktop_entry(self):
        entry = os.path.join(self.root, DESKTOP)
        r = run("desktop-file-validate", entry)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, b""))
        # Opened from a menu, the game needs a terminal to play in.
        self.assertIn("\nTerminal=true\n", read(entry).decode("utf-8"))

    def test_one_game_won_on_the_installed_list(self):
        # The word is drawn at random and a fixed key sequence would run out of
        # attempts, so the test reads the board and guesses from the list. The
        # folder holds no word.txt: the game plays the list installed with it.
        with tempfile.TemporaryDirectory() as folder:
            words = read(os.path.join(self.root, SAMPLE)).decode("cp866").split("\n")[:-1]
            child = pexpect.spawn(os.path.join(self.root, GAME), cwd=folder, encoding="utf-8",
                                  timeout=20, env=dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm"))
            self.addCleanup(child.close, force=True)
            self.addCleanup(harness.kill_group, child.pid)  # it leads a session of its own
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
