#!/usr/bin/env python3
"""Redirected output of the Windows game under wine: the bytes go out in
512-byte blocks, and a write that fails for good is told at the end, on
standard error, with status 1."""

import os
import select
import shutil
import subprocess
import sys
import unittest

# The shared helpers, in ../process.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "process"))
import harness  # noqa: E402
from harness import program, runner, t  # noqa: E402

VISELICA = program("build/windows/game/viselica.exe")
RUNNER = runner("wine")
DEADLINE = 60.0  # seconds for any one awaited state: wine starts slowly

WORD = "кот"


class Output(unittest.TestCase):
    def setUp(self):
        self.dir = harness.folder(self, t(WORD + "\r\n"), prefix="viselica-wine-")
        # A copy without the sample list beside it: only word.txt plays.
        self.exe = os.path.join(self.dir, "viselica.exe")
        shutil.copy2(VISELICA, self.exe)

    def start(self, command, stdout):
        # A Russian display language: the messages are Russian then.
        return harness.start(self, command, cwd=self.dir, stdin=subprocess.PIPE, stdout=stdout,
                             stderr=subprocess.PIPE,
                             env=dict(os.environ, LC_ALL="ru_RU.UTF-8"))

    def read_some(self, fd):
        ready, _, _ = select.select([fd], [], [], DEADLINE)
        self.assertTrue(ready, "no output in time")
        return os.read(fd, 65536)

    def test_output_goes_out_in_blocks_of_512_bytes(self):
        # Five misses and the word, then the end screen's key: what comes
        # before that key, the game writes whole at the end of input.
        keys = t("фхцчш" + WORD)
        shown = self.start(RUNNER + [self.exe], subprocess.PIPE).communicate(keys, DEADLINE)[0]
        blocks = len(shown) // 512 * 512
        self.assertGreaterEqual(blocks, 1024, shown)

        game = self.start(RUNNER + [self.exe], subprocess.PIPE)
        game.stdin.write(keys)
        game.stdin.flush()
        out = b""
        while len(out) < blocks:
            out += self.read_some(game.stdout.fileno())
            self.assertEqual(len(out) % 512, 0, out)
        self.assertEqual(out, shown[:blocks])
        # The rest waits in the block until more comes.
        self.assertEqual(select.select([game.stdout], [], [], 1.0)[0], [])
        game.stdin.write(b"3")
        rest, err = game.communicate(timeout=DEADLINE)
        self.assertEqual((game.returncode, err), (0, b""))
        self.assertEqual(out + rest, shown)  # the end key shows nothing more
        self.assertEqual(shown.count(b"\n"), shown.count(b"\r\n"))

    def test_a_failed_write_is_named_at_the_end_with_status_one(self):
        reader, writer = os.pipe()
        os.close(reader)
        self.addCleanup(os.close, writer)
        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        cases = [("a disk that is full", RUNNER + [self.exe], full, "нет места на устройстве"),
                 ("a pipe without its reader", RUNNER + [self.exe], writer,
                  "обрыв канала: читающая программа завершилась"),
                 ("no standard output", ["sh", "-c", 'exec "$@" >&-', "sh", *RUNNER, self.exe],
                  None, "стандартный вывод закрыт")]
        for what, command, stdout, why in cases:
            with self.subTest(what):
                game = self.start(command, stdout)
                # More than a block before the end screen: a write fails mid-game.
                _, err = game.communicate(t("фф" + WORD + "3"), timeout=DEADLINE)
                self.assertEqual(game.returncode, 1, err)
                self.assertEqual(err, t(f"viselica: не удалось вывести текст: {why}\r\n"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
