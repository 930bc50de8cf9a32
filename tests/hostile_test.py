#!/usr/bin/env python3
"""Hostile word lists played to the end with hostile key streams. Each run of the
real executable must end by itself with the status its transcript calls for,
without a crash or a sanitizer report, and leave the terminal as it found it.

Which line a game draws depends on the clock, so the transcript is checked
against the keys rather than against a known word: every guess is echoed, so
each screen tells which key it took and what the next screen may be."""

import os
import random
import re
import subprocess
import tempfile
import termios
import time
import unittest

VISELICA = os.path.abspath(os.environ.get("VISELICA", "build/game/viselica"))
TIMEOUT = 120  # seconds for any one run, sanitizers included


def t(text):
    return text.encode("cp866")


def crlf(data):
    return data.replace(b"\n", b"\r\n")


BOARD = crlf(t('Игра "Виселица"\n  ╔/═══╗\n  ║    ║\n  ║   (_)\n  ║\n  ║\n══╩══\n\n'
               "\nУгаданные символы: "))
ATTEMPTS = crlf(t("\nОсталось попыток: "))
PROMPT = crlf(t("\nНажмите русскую букву"))
END = (crlf(t("Вы проиграли.\n")), crlf(t("Вы выиграли.\n")))
CARRY_ON = crlf(t("\nВыберите действие: \n1 - Новая игра (10 попыток)\n2 - Продолжение игры ("))
NO_WORD = "viselica: в файле word.txt нет ни одного слова\n"


def end_screen(popitka):
    return (END[popitka != 0] + CARRY_ON + str(popitka).encode()
            + crlf(t(" попыток)\n3 - Выход из программы")))


def junk(seed, size):
    return random.Random(seed).randbytes(size)


def menu_heavy(seed, size):
    """Mostly 1s and 2s with random keys among them: many games follow one another."""
    rng = random.Random(seed)
    return bytes(rng.choice(b"12") if rng.random() < 0.95 else rng.randrange(256)
                 for _ in range(size))


def dictionary(lines):
    """`lines` distinct short Cyrillic words, CR LF ended as on DOS."""
    letters = t("абвгдежзийклмнопрстуфхцчшщъыьэюя")
    rng = random.Random(70000)
    return b"".join(bytes(rng.choice(letters) for _ in range(rng.randint(2, 8))) + b"\r\n"
                    for _ in range(lines))


WORD_LISTS = {
    "binary junk": junk(1, 64 * 1024),
    "NUL bytes": b"\0" * 300 + b"\n" + b"\0\0\n" * 100 + t("к") + b"\0" + t("т\n") + b"\0",
    "only carriage returns": b"\r" * 5000,
    "a 100,000-byte line": t("абвгдежзий") * 10000 + b"\n",
    "a 70,000-line dictionary": dictionary(70000),
    "0x1A in the middle of a line": t("кот") + b"\x1a" + t("собака\n") * 100 + junk(2, 1000),
}

KEY_STREAMS = {
    "random bytes": junk(3, 3000),
    "all 256 bytes": bytes(range(256)),
    "line feeds and NULs": b"\n\0" * 300,
    "a long run of '2'": b"2" * 400,
    "random bytes among 1s and 2s": menu_heavy(4, 3000),
}


class Transcript:
    """Walks the game's output screen by screen along the keys it was given."""

    def __init__(self, test, out, keys):
        self.test, self.out, self.keys = test, out, keys
        self.at = 0       # in out
        self.used = 0     # keys taken so far

    def fail(self, why):
        shown = self.out[max(0, self.at - 60):self.at + 60]
        self.test.fail(f"{why} at byte {self.at} of the output (key {self.used}): {shown!r}")

    def expect(self, data, why):
        if not self.out.startswith(data, self.at):
            self.fail(why)
        self.at += len(data)

    def number(self, why):
        found = re.match(rb"\d+", self.out[self.at:])
        if found is None:
            self.fail(why)
        self.at += len(found[0])
        return int(found[0])

    def ended(self):
        return self.at == len(self.out)

    def key(self):
        if self.used == len(self.keys):
            self.fail("the game went on without keys")
        self.used += 1
        return self.keys[self.used - 1]

    def status(self):
        """The status the run must end with: games follow one another until the
        output stops, which is either where the keys ran out (1) or at an end
        screen whose key was neither 1 nor 2 (0)."""
        popitka = 10
        while True:
            popitka = self.game(popitka)
            if popitka is None or self.ended():
                if not self.ended():
                    self.fail("output after the keys ran out")
                if self.used == len(self.keys):
                    return 1
                if self.keys[self.used] in b"12":
                    self.fail("the game ended after a 1 or 2 on the end screen")
                return 0
            key = self.key()
            if key not in b"12":
                self.fail("a game followed an end-screen key other than 1 or 2")
            popitka = 10 if key == ord("1") else popitka

    def game(self, popitka):
        """One game that starts with `popitka` attempts, up to and with its end
        screen; returns the attempts that end screen offers to carry on with,
        or None where the keys ran out."""
        allowed = {popitka}  # what the next screen may show as attempts left
        cells = key = None
        while True:
            if 0 in allowed and not self.out.startswith(BOARD, self.at):
                left = 0  # the last attempt is gone
                break
            self.expect(BOARD, "no board")
            new_cells, shown = self.mask(), None
            if cells is not None:
                if len(new_cells) != len(cells):
                    self.fail("the mask changed its length within a game")
                changed = [(a, b) for a, b in zip(cells, new_cells) if a != b]
                if any(b != key for _, b in changed):
                    self.fail("a mask cell changed to another byte than the key")
                if changed:
                    allowed = {max(allowed)}  # a found letter costs nothing
            cells = new_cells
            if not self.out.startswith(ATTEMPTS, self.at):
                left = self.won_with()  # every letter found
                if left not in allowed or left == 0:
                    self.fail(f"won with {left} attempts, not one of {allowed}")
                break
            self.expect(ATTEMPTS, "no attempts line")
            shown = self.number("no attempts")
            if shown not in allowed or shown == 0:
                self.fail(f"{shown} attempts shown, not one of {allowed}")
            self.expect(PROMPT, "no prompt")
            if self.ended():
                return None
            key = self.key()
            self.expect(crlf(bytes([key])) + b"\r\n", "the echo is not the key given")
            allowed = {shown, shown - 1}
        self.expect(end_screen(left), f"no end screen for {left} attempts")
        return left

    def mask(self):
        """The mask cells of a board: up to its attempts line or the end screen."""
        ends = [e for e in (self.out.find(m, self.at) for m in (ATTEMPTS, *END)) if e >= 0]
        if not ends:
            self.fail("a board that ends nowhere")
        cells = self.out[self.at:min(ends)].replace(b"\r\n", b"\n")
        self.at = min(ends)
        return cells

    def won_with(self):
        """The attempts the end screen at this point offers (it is not taken)."""
        start = self.at
        self.expect(END[1] + CARRY_ON, "no end screen after a won board")
        left = self.number("no attempts on the end screen")
        self.at = start
        return left


class Hostile(unittest.TestCase):
    def run_game(self, word_list, keys=b"", stdin=None, on_start=None):
        """Runs the game on `word_list` in a folder of its own; returns
        (status, stdout, stderr)."""
        folder = tempfile.TemporaryDirectory(prefix="viselica-hostile-")
        self.addCleanup(folder.cleanup)
        with open(os.path.join(folder.name, "word.txt"), "wb") as f:
            f.write(word_list)
        out_path, err_path = (os.path.join(folder.name, n) for n in ("out", "err"))
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            game = subprocess.Popen([VISELICA], cwd=folder.name, stdout=out, stderr=err,
                                    stdin=subprocess.PIPE if stdin is None else stdin,
                                    start_new_session=True,
                                    env=dict(os.environ, LC_ALL="C.UTF-8"))
            try:
                if on_start is not None:
                    on_start(game)
                else:
                    game.communicate(keys, timeout=TIMEOUT)
                status = game.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                game.kill()
                game.wait()
                self.fail(f"the game did not end within {TIMEOUT} s")
        with open(out_path, "rb") as out, open(err_path, "rb") as err:
            return status, out.read(), err.read()

    def test_lists_and_key_streams(self):
        for list_name, word_list in WORD_LISTS.items():
            for keys_name, keys in KEY_STREAMS.items():
                with self.subTest(words=list_name, keys=keys_name):
                    status, out, err = self.run_game(word_list, keys)
                    self.assertGreaterEqual(status, 0, "ended by a signal")
                    if list_name == "only carriage returns":
                        self.assertEqual((status, out, err.decode()), (1, b"", NO_WORD))
                        continue
                    self.assertEqual(err.decode(errors="replace"), "")
                    self.assertEqual(status, Transcript(self, out, keys).status())

    def test_terminal_is_given_back(self):
        """On a pty the keys go through the decoder and the terminal is made raw;
        however the game ends, the settings it found come back."""
        cases = {
            # The one word is "кот"; after the junk keys, twelve misses end any
            # game and then the end screen with status 0.
            "0x1A in the middle of a line": (KEY_STREAMS["random bytes"], "ъ" * 12, 0),
            "only carriage returns": (b"", "", 1),
        }
        for list_name, (keys, closing, want) in cases.items():
            with self.subTest(words=list_name):
                master, slave = os.openpty()
                self.addCleanup(os.close, master)
                self.addCleanup(os.close, slave)
                before = termios.tcgetattr(slave)

                def play(game):
                    if not self.wait_raw(slave, game):
                        return
                    for k in range(0, len(keys), 256):
                        os.write(master, keys[k:k + 256])
                        time.sleep(0.01)
                    time.sleep(0.2)  # past the Esc wait: a cut sequence is settled
                    os.write(master, closing.encode())

                status, _, err = self.run_game(WORD_LISTS[list_name], stdin=slave, on_start=play)
                self.assertEqual(status, want, err)
                self.assertEqual(err.decode(), NO_WORD if want == 1 else "")
                self.assertEqual(termios.tcgetattr(slave), before)

    def wait_raw(self, tty, game):
        """Waits until the game has made `tty` raw; False if it ended first."""
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if not termios.tcgetattr(tty)[3] & termios.ICANON:
                return True
            if game.poll() is not None:
                return False
            time.sleep(0.005)
        self.fail("the terminal never went raw")


if __name__ == "__main__":
    unittest.main(verbosity=2)
