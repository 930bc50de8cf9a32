#!/usr/bin/env python3
"""The game on the terminal's alternate screen. In tmux, whose default
scroll-on-clear keeps every cleared screen in the pane's history, a bash
shows its own lines before the game; after the game, however it ended, the
pane shows those lines again and its history holds no board. On bare ptys,
the bytes: smcup and rmcup only for a terminal that has both, only when the
game plays there with its keys, and never in redirected output."""

import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (DEADLINE, LAST_MENU_LINE, PROMPT, TITLE, WORD, Game, Pty, PtyGame,  # noqa: E402
                     Shell, end_of_run, needs, poll, utf8)
from harness import board_lines as board  # noqa: E402

COMMAND = '$ "$VISELICA"'


class ShellScreen(Shell):
    """The shell with lines of its own on the screen first."""

    def __init__(self, test):
        super().__init__(test)
        self.type("echo the shell before the game")
        self.keys("Enter")
        self.before = ["$ echo the shell before the game", "the shell before the game", "$"]
        self.wait_screen(self.before, "the shell did not echo")
        self.before[-1] = COMMAND
        self.tty_settings = self.stty()

    def history(self):
        """The lines the pane keeps above its screen."""
        return int(self.tmux("display-message", "-p", "-t", "game", "#{history_size}"))

    def wait_shell(self, what):
        """Waits for the shell's prompt after the game, on the shell's own
        screen; the lines between the command and that prompt."""
        def back():
            screen = self.screen()
            return screen[-1:] == ["$"] and screen[:len(self.before)] == self.before and screen

        screen = poll(self.test, back, lambda: f"{what}: no shell screen:\n" + "\n".join(self.screen()))
        everything = self.tmux("capture-pane", "-p", "-S", "-", "-t", "game")
        self.test.assertNotIn(TITLE, everything, what)
        self.test.assertEqual(self.history(), 0, what)
        self.test.assertEqual(self.stty(), self.tty_settings, what)
        return screen[len(self.before):-1]


@needs("tmux", "stty", "bash")
class WaysOut(unittest.TestCase):
    def end_screen(self, shell):
        shell.wait_board("***", 10)
        shell.type(WORD)
        poll(self, lambda: shell.screen()[-1:] == [LAST_MENU_LINE],
             lambda: "no end screen:\n" + "\n".join(shell.screen()))

    def test_every_way_out_gives_the_shell_its_screen(self):
        def empty_list(shell):
            self.end_screen(shell)
            with open(os.path.join(shell.dir, "word.txt"), "wb"):
                pass
            shell.type("2")  # the next game finds no word

        # What shows between the command and the next prompt: nothing of the
        # game's, and no empty line where its last line end would have gone.
        cases = [
            ("3 on the end screen", lambda shell: (self.end_screen(shell), shell.type("3")), []),
            ("the quit key", lambda shell: (shell.wait_board("***", 10), shell.keys("-H", "1c")), []),
            ("SIGTERM", lambda shell: (shell.wait_board("***", 10),
                                       os.kill(shell.pid, signal.SIGTERM)), ["Terminated"]),
            # The error's message comes after the shell's screen is back.
            ("an error", empty_list, ["viselica: word.txt holds no word"]),
        ]
        for name, end, between in cases:
            with self.subTest(name):
                shell = ShellScreen(self)
                shell.run_game()
                end(shell)
                self.assertEqual(shell.wait_shell(name), between)

    def test_a_stop_shows_the_shell_and_fg_brings_the_board_back(self):
        shell = ShellScreen(self)
        shell.run_game()
        shell.wait_board("***", 10)
        shell.type("о")
        shell.wait_board("*о*", 10)
        os.kill(shell.pid, signal.SIGTSTP)
        # bash begins its report with a line end of its own.
        stopped = [line for line in shell.wait_shell("stopped") if line]
        self.assertEqual(len(stopped), 1, stopped)
        self.assertIn("Stopped", stopped[0])
        shell.type("fg")
        shell.keys("Enter")
        # The board whole, from the top of its own screen, the cursor after
        # its prompt, and no attempt lost.
        shell.wait_board("*о*", 10)
        self.assertEqual(shell.cursor(), (len(PROMPT), len(board("*о*", 10)) - 1))
        shell.type("кт3")
        after = [line for line in shell.wait_shell("after fg") if line]
        self.assertEqual(after[:2], [stopped[0], "$ fg"])

    def test_started_in_the_background_the_shell_keeps_its_screen(self):
        """The alternate screen comes with the first frame, which waits for fg."""
        shell = ShellScreen(self)
        shell.run_game(background=True)
        poll(self, lambda: shell.state() == "T", "the game did not stop in the background")
        shell.before[-1] = '$ "$VISELICA" &'
        # The job's number, and bash's notice of the stop where it came before
        # the prompt: nothing of the game's.
        lines = shell.wait_shell("in the background")
        self.assertRegex(lines[0], r"^\[1\] \d+$")
        self.assertTrue(all(line == "" or line.startswith("[1]+") for line in lines[1:]), lines)
        shell.type("fg")
        shell.keys("Enter")
        shell.wait_board("***", 10)
        shell.type(WORD + "3")
        self.assertEqual([line for line in shell.wait_shell("after fg") if line][-2:],
                         ["$ fg", '"$VISELICA"'])


def capability(term, name):
    return subprocess.run(["tput", "-T", term, name], capture_output=True, check=True,
                          timeout=DEADLINE).stdout


def hexadecimal_tree(test):
    """A terminfo folder laid out as macOS's, by the first letter's code:
    xterm's entry as vis-hex, in 76/vis-hex."""
    tree = harness.folder(test, prefix="viselica-terminfo-")
    source = os.path.join(tree, "vis-hex.ti")
    with open(source, "w") as f:
        f.write("vis-hex|xterm in a hexadecimal folder, use=xterm,\n")
    subprocess.run(["tic", "-o", tree, source], check=True, capture_output=True,
                   timeout=DEADLINE)
    os.rename(os.path.join(tree, "v"), os.path.join(tree, "76"))
    return tree


@needs("tput", "tic")
class Bytes(unittest.TestCase):
    def test_alternate_screen_only_where_the_game_plays(self):
        smcup, rmcup = capability("xterm", "smcup"), capability("xterm", "rmcup")
        self.assertTrue(smcup and rmcup)
        end = utf8(LAST_MENU_LINE)
        hexadecimal = {"TERM": "vis-hex", "TERMINFO": hexadecimal_tree(self)}
        # name, the game's settings, whether it goes to the alternate screen
        cases = [
            ("xterm", dict(env={"TERM": "xterm"}), True),
            ("xterm from a hexadecimal folder", dict(env=hexadecimal), True),
            ("dumb", dict(env={"TERM": "dumb"}), False),
            ("vt100: a clear, no alternate screen", dict(env={"TERM": "vt100"}), False),
            ("keys piped", dict(env={"TERM": "xterm"}, keys_piped=True), False),
            ("output to a file", dict(env={"TERM": "xterm"}, stdout_file="out"), False),
        ]
        for name, settings, alternate in cases:
            with self.subTest(name):
                game = PtyGame(self, **settings)
                self.assertEqual(game.win_and_leave(), 0)
                seen = game.received
                if alternate:
                    # Entered with the first frame, left at the end, once each;
                    # no line end for a screen about to go.
                    self.assertTrue(seen.startswith(smcup + b"\x1b[H\x1b[2J" + TITLE.encode()),
                                    seen[:40])
                    self.assertTrue(seen.endswith(end + rmcup), seen[-60:])
                    self.assertEqual((seen.count(smcup), seen.count(rmcup)), (1, 1))
                    continue
                self.assertNotIn(smcup, seen)
                self.assertNotIn(rmcup, seen)
                if "stdout_file" in settings:
                    with open(os.path.join(game.dir, "out"), "rb") as f:
                        self.assertNotIn(b"\x1b", f.read())
                else:
                    self.assertTrue(seen.endswith(end + b"\r\n"), seen[-60:])


class InterruptedLeave(unittest.TestCase):
    @needs("strace", "tput")
    def test_a_leave_cut_short_by_a_signal_is_written_again(self):
        """A terminal's writes block where the game has no descriptor of its
        own (/proc hidden): a signal then cuts the write of rmcup short with
        EINTR, here made by strace on that write. The game writes it again,
        and the shell gets its screen back."""
        leave_bytes = subprocess.run(["tput", "-T", "xterm", "rmcup"], capture_output=True,
                                     timeout=DEADLINE).stdout
        self.assertTrue(leave_bytes)

        def play(inject=None):
            terminal = Pty(self)
            log = os.path.join(harness.folder(self), "writes")
            prefix = [shutil.which("strace"), "-qq", "-o", log, "-e", "trace=write"]
            if inject is not None:
                prefix += ["-e", f"inject=write:error=EINTR:when={inject}"]
            env = dict(os.environ, TERM="xterm", ASAN_OPTIONS=harness.traced_asan_options())
            game = Game(self, terminal, env=env, prefix=prefix)
            game.until(terminal.is_raw, "the game never made its keys raw")
            self.assertEqual(game.win_and_leave(), 0)
            shown = terminal.wait_output(lambda out, _: out.endswith(leave_bytes))
            end_of_run(self, terminal)
            with open(log) as f:
                writes = [line for line in f if line.startswith("write(")]
            return shown, writes

        shown, writes = play()
        self.assertIsNotNone(shown, "no rmcup at the end")
        leave = [k for k, line in enumerate(writes, 1) if "\\33[?1049l" in line]
        self.assertEqual(len(leave), 1, writes[-3:])
        shown, writes = play(inject=leave[0])
        self.assertIn("EINTR", writes[leave[0] - 1])
        self.assertIsNotNone(shown, "rmcup was not written again after EINTR")


if __name__ == "__main__":
    unittest.main()
