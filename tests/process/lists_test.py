#!/usr/bin/env python3
"""Which word list the real executable plays: word.txt in the current folder, or
the sample list installed beside the program when there is none; and word.txt
files that are no regular file, refused at once with the terminal given back."""

import os
import socket
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import SAMPLE, VISELICA, finish, lone_copy, start, t  # noqa: E402
import harness  # noqa: E402

DEADLINE = 20  # seconds for any one run, sanitizers included
MASK, WON = t(harness.MASK), t(harness.WON)


class Lists(unittest.TestCase):
    def folder(self):
        return harness.folder(self, prefix="viselica-lists-")

    def lone_copy(self, sample=None):
        """A copy of the game as <prefix>/games/viselica; its sample list holds
        `sample` (bytes) or, for None, is not there. Returns (program, sample path)."""
        return lone_copy(self, sample, "viselica")

    def start(self, program, cwd, stdin=subprocess.PIPE, prefix=()):
        """The game in `cwd`; `prefix` goes before the program, as strace does."""
        out = open(os.path.join(self.folder(), "out"), "wb+")
        err = open(os.path.join(self.folder(), "err"), "wb+")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        env = dict(os.environ, LC_ALL="C.UTF-8")
        if prefix:
            env["ASAN_OPTIONS"] = harness.traced_asan_options()
        game = start(self, [*prefix, program], cwd=cwd, stdin=stdin, stdout=out, stderr=err,
                     env=env)
        return game, out, err

    def finish(self, game, out, err, keys=b""):
        """Sends the last keys and returns (status, stdout, stderr) within the deadline."""
        finish(self, game, keys if game.stdin is not None else None, DEADLINE)
        status = game.returncode
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read().decode("utf-8")

    def play(self, program, cwd, keys=b"", prefix=()):
        return self.finish(*self.start(program, cwd, prefix=prefix), keys)

    def one_line(self, err, *parts):
        self.assertTrue(err.endswith("\n") and err.count("\n") == 1, err)
        for part in parts:
            self.assertIn(part, err)


class Fallback(Lists):
    def test_local_word_txt_wins_and_the_sample_stands_in_for_none(self):
        program, _ = self.lone_copy(t("да\n"))
        for local, keys, mask in ((t("кот\n"), t("кот3"), b"***"), (None, t("да3"), b"**")):
            with self.subTest(local=local):
                cwd = self.folder()
                if local is not None:
                    with open(os.path.join(cwd, "word.txt"), "wb") as f:
                        f.write(local)
                status, out, err = self.play(program, cwd, keys)
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith(t('Игра "Виселица"')), out[:40])
                self.assertIn(MASK + mask + b"\r\n", out)
                self.assertIn(WON, out)

    def test_no_list_anywhere_names_both_places(self):
        program, sample = self.lone_copy()
        status, out, err = self.play(program, self.folder(), b"3")
        self.assertEqual((status, out), (1, b""))
        self.one_line(err, "word.txt", f" {sample}\n")

    def test_sample_that_fails_is_named(self):
        program, sample = self.lone_copy(b"\x1a\r\n")
        status, out, err = self.play(program, self.folder(), b"3")
        self.assertEqual((status, out), (1, b""))
        self.one_line(err, f"{sample} holds no word")

    def test_build_tree_game_plays_its_sample_from_an_empty_folder(self):
        sample = os.path.join(os.path.dirname(os.path.dirname(VISELICA)), SAMPLE)
        with open(sample, "rb") as f:
            words = f.read().decode("cp866").split("\n")[:-1]
        letters = "оеаинтсрвлкмдпуяыьгзбчйхжшюцщэфъё"
        status, out, err = self.play(VISELICA, self.folder(), t(letters) + b"3")
        self.assertEqual((status, err), (0, ""))
        # The last mask drawn shows every letter guessed so far: a sample word fits it.
        # Keys piped, a won board runs on into the end screen without a line end.
        mask = out.split(MASK)[-1].split(b"\r\n")[0].split(WON)[0].decode("cp866")
        self.assertTrue(any(len(w) == len(mask) and all(m in ("*", c) for m, c in zip(mask, w))
                            for w in words), mask)


class Refused(Lists):
    """word.txt that is no regular file, on a pty: the game goes raw first."""

    def refused(self, make, reason):
        cwd = self.folder()
        make(os.path.join(cwd, "word.txt"))
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        before = termios.tcgetattr(slave)
        started = time.monotonic()
        status, out, err = self.finish(*self.start(VISELICA, cwd, stdin=slave))
        self.assertLess(time.monotonic() - started, DEADLINE / 2)
        self.assertEqual(status, 1, err)
        self.one_line(err, "word.txt", reason)
        self.assertNotIn("\r", out.decode("cp866").replace("\r\n", ""))  # no board drawn
        self.assertNotIn(MASK, out)
        self.assertEqual(termios.tcgetattr(slave), before)

    def test_not_regular_files(self):
        def bound_socket(path):
            s = socket.socket(socket.AF_UNIX)
            self.addCleanup(s.close)
            s.bind(path)

        for name, make in (("a FIFO", os.mkfifo),
                           ("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p)),
                           ("a link to /dev/null", lambda p: os.symlink("/dev/null", p)),
                           ("a socket", bound_socket)):
            with self.subTest(name):
                self.refused(make, "not an ordinary file")

    def test_directory_keeps_its_message(self):
        self.refused(os.mkdir, "a folder, not a file")



@harness.needs("strace")
class WouldWait(Lists):
    def test_a_file_whose_read_would_wait_is_refused(self):
        """As /proc/kmsg answers a non-blocking read with nothing logged: a
        "regular" file that stands for something else, refused as a FIFO is.
        strace answers every other read of word.txt so, the first included."""
        cwd = harness.folder(self, t("кот\n"), prefix="viselica-lists-")
        strace = ["strace", "-f", "-qq", "-o", "/dev/null",
                  "-P", os.path.realpath(os.path.join(cwd, "word.txt")),
                  "-e", "inject=read:error=EAGAIN:when=1+2"]
        status, out, err = self.play(VISELICA, cwd, t("кот3"), strace)
        self.assertEqual((status, out), (1, b""), err)
        self.one_line(err, "word.txt", "not an ordinary file")


if __name__ == "__main__":
    unittest.main(verbosity=2)
