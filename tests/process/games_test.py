#!/usr/bin/env python3
"""Whole games of the real executable: keys piped in, standard output to a file,
compared byte for byte with what the texts of the board and the end screen make."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (VISELICA, Run, board, crlf, end_screen, first_difference,  # noqa: E402
                     lone_copy, t)

# The Windows game writes its messages to a file in CP866, as its board.
ERRORS = "cp866" if VISELICA.endswith(".exe") else "utf-8"


class Games(unittest.TestCase):
    def play(self, word_list, keys, want, status=0):
        run = Run(self, word_list)
        run.keys(keys)
        got_status, got, err = run.finish()
        self.assertOutput(got, want, got_status, err)
        self.assertEqual(got_status, status)

    def assertOutput(self, got, want, status, err):
        # The status and standard error tell a game that never ran from one
        # that lost its output.
        want = crlf(want)
        if got != want:
            self.fail(f"{first_difference(got, want)}\n  status {status}, standard error {err!r}")

    def test_won_game(self):
        self.play(t("кот\n"), t("кот3"),
                  board("***", 10, t("к")) + board("к**", 10, t("о")) + board("ко*", 10, t("т"))
                  + board("кот") + end_screen(10))

    def test_lost_game_then_two_replays_a_game_of_no_attempts(self):
        misses = t("абвгдежзий")
        want = b"".join(board("***", 10 - n, misses[n:n + 1]) for n in range(10))
        # After a loss, '2' plays a game of 0 attempts: the end screen at once.
        self.play(t("кот\n"), misses + b"223", want + end_screen(0) * 3)

    def test_a_hit_with_the_last_attempt_left_costs_nothing(self):
        misses = t("бвгежзийк")
        want = b"".join(board("**", 10 - n, misses[n:n + 1]) for n in range(9))
        self.play(t("да\n"), misses + t("да3"),
                  want + board("**", 1, t("д")) + board("д*", 1, t("а")) + board("да")
                  + end_screen(1))

    def test_attempts_carry_over_and_a_miss_pressed_again_costs_again(self):
        want = (board("**", 10, b"x") + board("**", 9, b"x") + board("**", 8, t("д"))
                + board("д*", 8, t("д")) + board("д*", 8, t("а")) + board("да") + end_screen(8)
                + board("**", 8, t("д")) + board("д*", 8, t("а")) + board("да") + end_screen(8)
                + board("**", 10, t("а")) + board("*а", 10, t("д")) + board("да") + end_screen(10))
        self.play(t("да\n"), b"xx" + t("дда2да1ад3"), want)

    def test_case_matters(self):
        self.play(t("Кот\n"), t("кКот3"),
                  board("***", 10, t("к")) + board("***", 9, t("К")) + board("К**", 9, t("о"))
                  + board("Ко*", 9, t("т")) + board("Кот") + end_screen(9))

    def test_stars_in_the_word_count_as_found(self):
        self.play(t("к*т\n"), t("*кт3"),
                  board("***", 10, b"*") + board("***", 10, t("к")) + board("к**", 10, t("т"))
                  + board("к*т") + end_screen(10))
        self.play(t("***\n"), b"3", board("***") + end_screen(10))

    def test_space_and_empty_line(self):
        self.play(t("а б\n"), t(" аб3"),
                  board("***", 10, b" ") + board("* *", 10, t("а")) + board("а *", 10, t("б"))
                  + board("а б") + end_screen(10))
        # A line feed alone, or a NUL byte first, is a word of no letters: won at once.
        for line in (b"\n", b"\x00\xaa\n"):
            with self.subTest(line=line):
                self.play(line, b"3", board("") + end_screen(10))

    def test_other_end_keys_end_with_status_zero(self):
        for key in [b"4", b"0", t("а"), b"\x1b", b"\r", b" ", b"\x00"]:
            with self.subTest(key=key):
                self.play(t("да\n"), t("да") + key + b"1",
                          board("**", 10, t("д")) + board("д*", 10, t("а")) + board("да")
                          + end_screen(10))

    def test_control_bytes_echo_unchanged(self):
        self.play(t("да\n"), b"\x03\x1b\x00" + t("да3"),
                  board("**", 10, b"\x03") + board("**", 9, b"\x1b") + board("**", 8, b"\x00")
                  + board("**", 7, t("д")) + board("д*", 7, t("а")) + board("да") + end_screen(7))

    def test_last_line_without_line_feed_plays_its_last_letter(self):
        self.play(t("кот"), t("кот3"),
                  board("***", 10, t("к")) + board("к**", 10, t("о")) + board("ко*", 10, t("т"))
                  + board("кот") + end_screen(10))

    def test_word_longer_than_the_old_mask_plays_whole(self):
        word = t("а" * 30 + "б" * 30)
        self.play(word + b"\n", t("аб3"),
                  board(b"*" * 60, 10, t("а")) + board(t("а" * 30) + b"*" * 30, 10, t("б"))
                  + board(word) + end_screen(10))

    def test_changed_list_and_line_feed_key_carry_into_the_next_game(self):
        run = Run(self, t("да\n"))
        # The line-feed key hits position 2 of "да\n" and stays in that mask cell.
        run.keys(b"\n" + t("да"))
        run.drained()
        run.words(t("дом\n"))
        run.keys(b"1" + t("дмо3"))
        status, got, err = run.finish()
        want = (board("**", 10, b"\n") + board("**", 10, t("д")) + board("д*", 10, t("а"))
                + board("да") + end_screen(10)
                + board(b"**\n", 10, t("д")) + board(b"\xa4*\n", 10, t("м"))
                + board(t("д*м"), 10, t("о")) + board("дом") + end_screen(10))
        self.assertOutput(got, want, status, err)
        self.assertEqual(status, 0)

    def test_end_of_keys_writes_what_was_shown_and_ends_with_one(self):
        run = Run(self, t("кот\n"))
        run.keys(t("к"))
        status, got, err = run.finish()
        self.assertOutput(got, board("***", 10, t("к")) + board("к**")
                          + t("\nОсталось попыток: 10\nНажмите русскую букву"), status, err)
        self.assertEqual(status, 1)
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

    def test_missing(self):
        self.fails(None, "neither word.txt", lone_copy(self)[0])

    def test_empty_or_marked_at_once(self):
        for data in [b"", b"\x1a" + t("кот\n"), b"\r\r"]:
            with self.subTest(data=data):
                self.fails(data, "holds no word")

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
