#!/usr/bin/env python3
"""Whole games of the real executable: keys piped in, standard output to a file,
compared byte for byte with what the texts of the board and the end screen make.
The games and the bad lists are the tables in tests/games, which the fake
platform plays too; under wine they are the Windows game's."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (ATTEMPTS, PROMPT, SOURCE, VISELICA, Run, board, crlf,  # noqa: E402
                     end_screen, first_difference, lone_copy, t)

# The Windows game writes its messages to a file in CP866, as its board.
ERRORS = "cp866" if VISELICA.endswith(".exe") else "utf-8"


# The tables that the fake platform's games play too (games/games_table_test.cpp).
TABLES = os.path.join(SOURCE, "tests", "games")
ESCAPES = {"n": b"\n", "r": b"\r", "0": b"\0", "\\": b"\\"}


def unescaped(value):
    """A value's bytes: its text in CP866, with \\n, \\r, \\0, \\\\ and \\xNN the
    bytes they stand for."""
    out, i = b"", 0
    while i < len(value):
        if value[i] != "\\" or i + 1 == len(value):
            out += t(value[i])
            i += 1
        elif value[i + 1] == "x":
            out += bytes([int(value[i + 2:i + 4], 16)])
            i += 4
        else:
            out += ESCAPES[value[i + 1]]
            i += 2
    return out


def table(name, first):
    """The entries of a table in tests/games: (name, [(field, value), ...]),
    each begun by a line of the field `first`; values as text."""
    entries = []
    with open(os.path.join(TABLES, name), encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            field, _, value = line.partition(" ")
            if field == first:
                entries.append((value.lstrip(" "), []))
            else:
                entries[-1][1].append((field, value.lstrip(" ")))
    return entries


class Games(unittest.TestCase):
    def assertOutput(self, got, want, status, err):
        # The status and standard error tell a game that never ran from one
        # that lost its output.
        want = crlf(want)
        if got != want:
            self.fail(f"{first_difference(got, want)}\n  status {status}, standard error {err!r}")

    def test_transcripts(self):
        games = table("transcripts.txt", "game")
        self.assertGreaterEqual(len(games), 20)
        for name, fields in games:
            with self.subTest(game=name):
                self.play(dict(fields), fields)

    def play(self, given, fields):
        run = Run(self, unescaped(given["list"]))
        keys = unescaped(given["keys"])
        if "change" in given:
            # The list changes once the keys before it are read.
            after, _, bytes_ = given["change"].partition(" ")
            run.keys(keys[:int(after)])
            run.drained()
            run.words(unescaped(bytes_))
            keys = keys[int(after):]
        run.keys(keys)
        status, got, err = run.finish()
        want = b""
        for field, value in fields:
            part = value.split("|")
            if field == "board":
                want += board(unescaped(part[0])) if len(part) == 1 else \
                    board(unescaped(part[0]), int(part[1]), unescaped(part[2]))
            elif field == "waiting":
                want += board(unescaped(part[0])) + t(f"\n{ATTEMPTS}{part[1]}\n{PROMPT}")
            elif field == "end":
                want += end_screen(int(value))
        self.assertOutput(got, want, status, err)
        self.assertEqual(status, int(given.get("status", 0)))
        if "says" in given:
            self.assertIn(given["says"], err.decode(ERRORS))
        else:
            self.assertEqual(err, b"")


class BadWordLists(unittest.TestCase):
    def fails(self, word_list, needle, program=VISELICA):
        run = Run(self, word_list, program)
        run.keys(b"3", ended_ok=True)  # the game may have ended at once, as it should
        status, out, err = run.finish()
        self.assertEqual(status, 1)
        self.assertEqual(out, b"")
        text = err.decode(ERRORS)
        self.assertIn("word.txt", text)
        self.assertIn(needle, text)
        self.assertEqual(text.count("\n"), 1, text)
        self.assertTrue(text.endswith("\n"))

    def test_the_table(self):
        """The lists of bad_lists.txt that a folder can hold: word.txt's bytes,
        or none where the sample is missing, as a copy of the game alone has it."""
        played = 0
        for name, fields in table("bad_lists.txt", "bad"):
            given = dict(fields)
            # Where the sample goes depends on the program's place: what comes before it.
            says = given["says"].split("{sample}")[0]
            with self.subTest(list=name):
                if set(given) == {"list", "says"}:
                    self.fails(unescaped(given["list"]), says)
                elif set(given) == {"sample", "says"}:
                    self.fails(None, says, lone_copy(self)[0])
                else:
                    continue
                played += 1
        self.assertGreaterEqual(played, 4)

    def test_removed_before_a_later_game(self):
        run = Run(self, t("да\n"), lone_copy(self)[0])
        run.keys(t("да"))
        run.drained()
        os.remove(os.path.join(run.dir, "word.txt"))
        run.keys(b"1")
        status, out, err = run.finish()
        self.assertEqual(status, 1)
        self.assertEqual(out, crlf(board("**", 10, t("д")) + board("д*", 10, t("а"))
                                   + board("да") + end_screen(10)))
        self.assertIn("word.txt", err.decode(ERRORS))


if __name__ == "__main__":
    unittest.main(verbosity=2)
