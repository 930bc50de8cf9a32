#!/usr/bin/env python3
"""The game where /proc cannot be seen, as in a chroot or a jail, or on a
system that has none: run in a mount namespace of its own with an empty
tmpfs over /proc, it still stops and continues, leaves the terminal alone
when the kernel would drop its stop, finds the list installed beside it,
and ends on every signal with its terminal given back. Built for Linux it
falls back there; built from POSIX calls alone it never uses /proc."""

import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (DEADLINE, TTY_PROMPT, Game, Pty, end_of_run, lone_copy, state_of,  # noqa: E402
                     t, utf8)

UNSHARE, BASH = shutil.which("unshare"), shutil.which("bash")
# "$0" is the program; VISELICA_ARGV0, when set, is the name it is started by.
HIDE = ('mount -t tmpfs -o size=4k,mode=555 viselica-no-proc /proc && [ ! -e /proc/self ] '
        '&& exec -a "${VISELICA_ARGV0:-$0}" "$0" "$@"')


def without_proc():
    """The command that runs a program (appended) with /proc hidden from it."""
    return [UNSHARE, "--mount", "--propagation", "private", BASH, "-c", HIDE]


def cannot_hide():
    """Why /proc cannot be hidden here, or None."""
    if UNSHARE is None or BASH is None:
        return "needs unshare (util-linux) and bash"
    try:
        r = harness.run_alone([*without_proc(), "/bin/true"])
    except subprocess.TimeoutExpired:
        return "unshare did not end"
    if r.returncode != 0:
        return ("cannot make a mount namespace with /proc hidden (it takes root, or "
                f"CAP_SYS_ADMIN): {r.stderr.decode(errors='replace').strip()}")
    return None


WHY_NOT = cannot_hide()
RMCUP = b"\x1b[?1049l"  # xterm's, that gives the shell its screen back


@unittest.skipIf(WHY_NOT, WHY_NOT)
class JobControl(unittest.TestCase):
    def test_stopped_and_continued(self):
        """A job of a shell: the stop gives the terminal back, SIGCONT takes it
        again and draws the board anew, and the game plays on."""
        terminal = Pty(self)
        game = Game(self, terminal, mode="fg", prefix=without_proc(),
                    env=dict(os.environ, TERM="xterm"))
        game.until_waiting_raw()
        raw, shown = terminal.settings(), len(terminal.output())
        game.signal(signal.SIGTSTP)
        game.until(lambda: state_of(game.pid) == "T", "SIGTSTP did not stop the game")
        self.assertEqual(terminal.settings(), terminal.before)
        # Written before the stop, but a pty hands it to its reader later
        # (the kernel's own work queue, slow on a busy machine).
        self.assertIsNotNone(terminal.wait_output(lambda out, _: RMCUP in out[shown:]),
                             terminal.output()[shown:])
        game.signal(signal.SIGCONT)
        game.until_waiting_raw(prompts=2)
        self.assertEqual(terminal.settings(), raw)
        self.assertEqual(game.win_and_leave(), 0)
        end_of_run(self, terminal)

    def test_a_stop_the_kernel_drops_leaves_the_terminal_alone(self):
        """Leading a session of its own, the game's group is orphaned: no
        screen given back, no redraw, and the next key is taken."""
        terminal = Pty(self)
        game = Game(self, terminal, prefix=without_proc(), env=dict(os.environ, TERM="xterm"))
        game.until_waiting_raw()
        shown = len(terminal.output())
        game.signal(signal.SIGTSTP)
        terminal.type("о")
        game.until(lambda: utf8("*о*\n" + harness.ATTEMPTS + "10") in terminal.output()[shown:],
                   "the key after the stop was not taken")
        after = terminal.output()[shown:]
        self.assertNotIn(RMCUP, after)
        self.assertEqual(after.count(TTY_PROMPT), 1, after)  # the key's board, no redraw
        self.assertEqual(game.win_and_leave(), 0)
        end_of_run(self, terminal)


@unittest.skipIf(WHY_NOT, WHY_NOT)
class Signals(unittest.TestCase):
    def test_every_ending_signal_gives_the_terminal_back(self):
        for name, sig in harness.ending_signals().items():
            with self.subTest(name):
                terminal = Pty(self)
                game = Game(self, terminal, prefix=without_proc())
                game.until_waiting_raw()
                game.signal(sig)
                self.assertEqual(game.wait(), 1 if sig == signal.SIGHUP else -sig)
                end_of_run(self, terminal)


@unittest.skipIf(WHY_NOT, WHY_NOT)
class InstalledList(unittest.TestCase):
    def test_found_from_the_name_it_was_started_by(self):
        """No word.txt where it is started: the game plays the list beside
        it, found from argv[0] and PATH, or says that its own place, and so
        the list's, is unknown where they do not lead to it."""
        word = "щуп"
        program, sample = lone_copy(self, t(word + "\n"), "viselica")
        prefix = os.path.dirname(os.path.dirname(program))
        elsewhere = harness.folder(self, prefix="viselica-elsewhere-")
        link = os.path.join(elsewhere, "igra")
        os.symlink(program, link)
        system_path = os.environ.get("PATH", "/usr/bin:/bin")
        # name, argv[0], the file run, its folder, PATH, whether the list is found
        cases = [
            ("an absolute path", program, program, elsewhere, system_path, True),
            ("a path from the folder it is started in", "games/viselica", program, prefix,
             system_path, True),
            ("a name found along PATH", "viselica", program, elsewhere,
             f"{system_path}:{os.path.dirname(program)}", True),
            ("a link elsewhere, resolved", link, link, elsewhere, system_path, True),
            ("an empty PATH entry, the folder it is started in", "viselica", program,
             os.path.dirname(program), f":{system_path}", True),
            ("a name not along PATH", "viselica", program, elsewhere, system_path, False),
            ("a login shell's name", "-viselica", program, elsewhere,
             f"{os.path.dirname(program)}:{system_path}", False),
        ]
        for name, argv0, run, cwd, path, found in cases:
            with self.subTest(name):
                env = dict(os.environ, LC_ALL="C.UTF-8", PATH=path, VISELICA_ARGV0=argv0)
                r = harness.run(self, [*without_proc(), run], input=t(word + "3"), cwd=cwd,
                                env=env)
                err = r.stderr.decode(errors="replace")
                if found:
                    self.assertEqual((r.returncode, err), (0, ""))
                    self.assertIn(t(f"{harness.MASK}{word}"), r.stdout)
                else:
                    # word.txt named, and why the installed list was not looked for.
                    self.assertEqual(r.returncode, 1, err)
                    self.assertIn("word.txt", err)
                    self.assertIn("where the game lies is unknown", err)
                    self.assertNotIn(sample, err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
