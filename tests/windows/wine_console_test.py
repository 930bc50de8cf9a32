#!/usr/bin/env python3
"""The Windows game in a console: wine's console on a tmux pane, whose screen
the tests read and whose keys they type. The keys reach the game as console
key events and its text comes out through WriteConsoleW, as in a Windows
console window."""

import array
import errno
import fcntl
import os
import re
import shlex
import shutil
import sys
import termios
import time
import unittest

# The shared helpers, in ../process.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "process"))
import harness  # noqa: E402
from harness import TITLE, end_lines, needs, program, runner, t  # noqa: E402
from harness import board_lines as board  # noqa: E402  as on a terminal

VISELICA = program("build/windows/game/viselica.exe")
RUNNER = runner("wine")
DEADLINE = 30.0  # seconds any one awaited state may take: wine starts slowly

MENU = end_lines(10)[2:4]


def open_writer(path):
    """The write end of the FIFO at `path` once its reader has it open, else None."""
    try:
        return os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as e:
        if e.errno == errno.ENXIO:
            return None
        raise


def unread(fd):
    """How many bytes written to the FIFO `fd` still wait for its reader."""
    count = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return count[0]


class Pane(harness.Tmux):
    """`command(exe)`, a shell command, in an 80x25 tmux pane, in a folder of its own with
    a copy of the game and, unless `words` is None, a CP866 word.txt; the
    status it ends with lands in the file `status`."""

    def __init__(self, test, words, command):
        self.dir = harness.folder(test, None if words is None else t(words) + b"\r\n",
                                  prefix="viselica-wine-")
        # No sample list beside this copy: a missing word.txt is an error.
        self.exe = os.path.join(self.dir, "viselica.exe")
        shutil.copy2(VISELICA, self.exe)
        status = os.path.join(self.dir, "status")
        shell = (f"{command(self.exe)}; echo $? > {shlex.quote(status)}.part; "
                 f"mv {shlex.quote(status)}.part {shlex.quote(status)}; exec sleep 3600")
        super().__init__(test, self.dir, shell, env={"TERM": "screen"}, deadline=DEADLINE)

    def wait_screen(self, want, what):
        self.poll(lambda: self.screen()[:len(want)] == want and self.screen(), what)

    def status(self):
        def read():
            try:
                with open(os.path.join(self.dir, "status")) as f:
                    return f.read().strip() or None
            except FileNotFoundError:
                return None
        return int(self.poll(read, "the game did not end"))

    def ended(self):
        return os.path.exists(os.path.join(self.dir, "status"))


@needs("tmux")
class Console(unittest.TestCase):
    def test_a_game_in_the_console(self):
        pane = Pane(self, "кот", lambda exe: shlex.join(RUNNER + [exe]))
        # Each board is the whole screen from its top line: the clear came first.
        pane.wait_screen(board("***", 10), "no first board")
        pane.type("к")
        pane.wait_screen(board("к**", 10), "a Cyrillic key was no hit")
        pane.keys("Left")  # 0 and its scan code: two misses
        pane.wait_screen(board("к**", 8), "an arrow was not two guesses")
        pane.type("от")
        pane.wait_screen(["Вы выиграли.", "", *MENU], "no end screen after the word was found")
        pane.type("3")
        self.assertEqual(pane.status(), 0)

    def test_whatever_the_console_code_page_and_leaving_it_as_it_was(self):
        # 437 has no Cyrillic; 1251 has it at other bytes than CP866.
        for page in ["437", "1251"]:
            with self.subTest(page=page):
                pane = Pane(self, "кот", lambda exe: shlex.join(
                    RUNNER + ["cmd", "/c", f"chcp {page} >nul & viselica.exe & chcp"]))
                pane.wait_screen(board("***", 10), "no first board")
                pane.type("к")
                pane.wait_screen(board("к**", 10), "a Cyrillic key was no hit")
                pane.type("от3")
                pane.poll(lambda: pane.ended() or None, "the game did not end")
                self.assertEqual(pane.screen()[-1], f"Active code page: {page}")

    def test_ctrl_c_at_the_console_is_a_key(self):
        # Keys from the console are raw, Ctrl-C among them: a guess like any
        # other, though wine's console raises its control event as well.
        pane = Pane(self, "кот", lambda exe: shlex.join(RUNNER + [exe]))
        pane.wait_screen(board("***", 10), "no first board")
        pane.keys("C-c")
        pane.wait_screen(board("***", 9), "Ctrl-C was no miss")
        pane.type("к")
        pane.wait_screen(board("к**", 9), "no board after Ctrl-C")
        self.assertFalse(pane.ended(), "Ctrl-C ended the game")
        pane.type("от3")
        self.assertEqual(pane.status(), 0)

    def test_the_console_modes_come_back(self):
        # cmd reads a line after the game: with the console's line editing
        # and echo back, the typed line shows and arrives whole.
        pane = Pane(self, "да", lambda exe: shlex.join(
            RUNNER + ["cmd", "/v:on", "/c", "viselica.exe & set /p X=line? & echo got [!X!]"]))
        pane.wait_screen(board("**", 10), "no first board")
        pane.type("да3")
        pane.poll(lambda: pane.screen()[-1:] == ["line?"], "cmd did not ask for a line")
        pane.type("abc")
        pane.keys("Enter")
        self.assertEqual(pane.status(), 0)
        self.assertEqual(pane.screen()[-2:], ["line? abc", "got [abc]"])

    def test_output_to_a_file_gets_the_bytes_and_the_console_the_clears(self):
        pane = Pane(self, "да", lambda exe: f"echo before the game; {shlex.join(RUNNER + [exe])} >out")
        out = os.path.join(pane.dir, "out")
        pane.type("да3")
        self.assertEqual(pane.status(), 0)
        self.assertEqual(pane.screen(), [], "the console was not cleared")
        with open(out, "rb") as f:
            got = f.read()
        self.assertTrue(got.startswith('Игра "Виселица"\r\n  ╔/═══╗\r\n'.encode("cp866")), got)
        self.assertIn("Угаданные символы: да".encode("cp866"), got)
        self.assertTrue(got.endswith("\r\n3 - Выход из программы".encode("cp866")), got)
        self.assertNotIn(b"\x1b", got)
        self.assertEqual(got.count(b"\n"), got.count(b"\r\n"), got)

    def test_ctrl_c_with_piped_keys_writes_out_what_the_game_held(self):
        # Keys from a FIFO leave the console's Ctrl-C on: it ends the game at
        # once, and the boards still held for the next block reach the file.
        folder = harness.folder(self, prefix="viselica-keys-")
        keys = os.path.join(folder, "keys")
        os.mkfifo(keys)
        pane = Pane(self, "кот", lambda exe: f"{shlex.join(RUNNER + [exe])} <{shlex.quote(keys)} >out")
        writer = pane.poll(lambda: open_writer(keys), "the game did not open its keys")
        self.addCleanup(os.close, writer)
        os.write(writer, "к".encode("cp866"))
        pane.poll(lambda: unread(writer) == 0 or None, "the game did not read the key")
        time.sleep(1)  # the board after it is drawn
        out = os.path.join(pane.dir, "out")
        self.assertEqual(os.path.getsize(out), 0, "less than a block went out before its time")
        pane.keys("C-c")
        self.assertEqual(pane.status(), 0xC000013A & 0xFF)  # STATUS_CONTROL_C_EXIT, as wine ends
        with open(out, "rb") as f:
            got = f.read()
        self.assertTrue(got.startswith(f"{TITLE}\r\n".encode("cp866")), got)
        self.assertTrue(got.endswith("\r\n".join(board("к**", 10)[-3:]).encode("cp866")), got)

    def test_clear_and_board_reach_the_console_in_one_write(self):
        # wine's trace of the console calls shows each WriteConsoleW: its
        # handle, the start of its text (escaped) and its length.
        pane = Pane(self, "да", lambda exe: "WINEDEBUG=trace+console "
                    f"{shlex.join(RUNNER + [exe])} 2>trace")
        pane.wait_screen(board("**", 10), "no first board")
        pane.type("д")
        pane.wait_screen(board("д*", 10), "no second board")
        pane.type("а")
        pane.wait_screen(["Вы выиграли."], "no end screen")
        pane.type("3")
        self.assertEqual(pane.status(), 0)
        with open(os.path.join(pane.dir, "trace"), encoding="ascii", errors="replace") as f:
            calls = re.findall(r":WriteConsoleW \((\w+),L\"(.*?)\"(?:\.\.\.)?,(\d+),", f.read())
        clear = r"\001b[H\001b[2J"
        # A key's echo, then the clear and the whole next screen; the end
        # screen follows the last board in the same write.
        self.assertEqual([text.startswith(clear) for _, text, _ in calls[:1]], [True], calls)
        self.assertEqual([clear in text for _, text, _ in calls[1:3]], [True, True], calls)
        self.assertTrue(all(int(size) > 120 for _, _, size in calls[:3]), calls)
        self.assertEqual([text for _, text, _ in calls[3:]], [r"\r\n"], calls)
        self.assertEqual(len({handle for handle, _, _ in calls}), 1, calls)

    def test_an_error_waits_for_a_key_in_a_window_of_its_own(self):
        pane = Pane(self, None, lambda exe: shlex.join(RUNNER + [exe]))
        pane.poll(lambda: any("Нажмите любую клавишу" in line for line in pane.screen()),
                  "no prompt under the error")
        self.assertIn("viselica: ", pane.screen()[0])
        self.assertIn("word.txt", "".join(pane.screen()))
        time.sleep(1)
        self.assertFalse(pane.ended(), "the window would have closed before the error was read")
        pane.type("x")
        self.assertEqual(pane.status(), 1)

    def test_an_error_does_not_wait_when_started_from_a_shell(self):
        # cmd shares the console: the window stays when the game ends.
        pane = Pane(self, None, lambda exe: shlex.join(RUNNER + ["cmd", "/c", "viselica.exe"]))
        self.assertEqual(pane.status(), 1)
        text = "".join(pane.screen())
        self.assertIn("word.txt", text)
        self.assertNotIn("Нажмите любую клавишу", text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
