#!/usr/bin/env python3
"""Prints the memory of players on terminals: PLAYERS games side by side, each
on a pty of its own in a UTF-8 locale, play GAMES lost games each; then, while
each waits at its end screen, its Private_Dirty (what it alone has written, so
what a player costs the machine) from /proc/PID/smaps_rollup, and its peak RSS.
Done for a one-word list and for a big list. With --detail, the mappings that
hold a player's private dirty pages.

Usage: memory.py [GAME] [--big FOLDER] [--detail]"""

import argparse
import os
import select
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import biglist  # noqa: E402

PLAYERS = 10
GAMES = 5
MISS = b"!"  # in no word of the lists played here: ten of them lose any game
END = "Вы проиграли.".encode()


class Player:
    def __init__(self, game, folder):
        self.master, slave = os.openpty()
        env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm")
        self.proc = subprocess.Popen([game], cwd=folder, stdin=slave, stdout=slave,
                                     stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        os.close(slave)
        self.shown = b""
        self.ends = 0

    def drain(self):
        try:
            self.shown += os.read(self.master, 65536)
        except OSError:
            sys.exit(f"memory: a game ended early ({self.proc.poll()})")
        # Only the count of end screens matters; keep the tail for a split text.
        self.ends += self.shown[:-len(END)].count(END)
        cut = self.shown.rfind(END)
        self.shown = self.shown[cut + len(END):] if cut >= 0 else self.shown[-len(END):]

    def smaps(self, detail=False):
        """{field: KiB} of smaps_rollup, or per mapping with `detail`."""
        if not detail:
            with open(f"/proc/{self.proc.pid}/smaps_rollup") as f:
                return {line.split(":")[0]: int(line.split()[1])
                        for line in f if line.rstrip().endswith(" kB")}
        found, name = {}, None
        with open(f"/proc/{self.proc.pid}/smaps") as f:
            for line in f:
                head = line.split()
                if "-" in head[0] and not head[0].endswith(":"):
                    name = head[5] if len(head) > 5 else "[anonymous]"
                    name = f"{os.path.basename(name)} {head[1]}"
                elif head[0] == "Private_Dirty:":
                    found[name] = found.get(name, 0) + int(head[1])
        return found

    def peak(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))

    def end(self):
        os.write(self.master, b"3")
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, 9)
            self.proc.wait()
        os.close(self.master)


def wait_all(players, ends, deadline):
    """Drains the terminals until every player has shown `ends` end screens."""
    while any(p.ends < ends for p in players):
        if time.monotonic() > deadline:
            sys.exit("memory: the games did not reach their end screens in time")
        ready, _, _ = select.select([p.master for p in players], [], [], 1)
        for p in players:
            if p.master in ready:
                p.drain()


def measure(game, folder, detail):
    players = [Player(game, folder) for _ in range(PLAYERS)]
    try:
        deadline = time.monotonic() + 600
        for played in range(1, GAMES + 1):
            for p in players:
                os.write(p.master, MISS * 10)
            wait_all(players, played, deadline)
            if played < GAMES:
                for p in players:
                    os.write(p.master, b"1")
        time.sleep(0.2)  # the end screen's last bytes written, the key wait entered
        rollups = [p.smaps() for p in players]
        peaks = [p.peak() for p in players]
        maps = players[0].smaps(detail=True) if detail else None
    finally:
        for p in players:
            p.end()
    return [r["Private_Dirty"] for r in rollups], peaks, maps


def report(what, dirty, peaks, maps):
    print(f"{what}: Private_Dirty median {statistics.median(dirty):.0f} KiB "
          f"({min(dirty)}..{max(dirty)}) per player, peak RSS median "
          f"{statistics.median(peaks):.0f} KiB ({min(peaks)}..{max(peaks)}); "
          f"{PLAYERS} players, {GAMES} games each (goal: <= 256 KiB)")
    if maps:
        for name, kib in sorted(maps.items(), key=lambda item: -item[1]):
            if kib:
                print(f"    {kib:5} KiB  {name}")


def one_word(build):
    """A folder in `build` whose word.txt holds one word."""
    where = os.path.join(build, "one")
    os.makedirs(where, exist_ok=True)
    with open(os.path.join(where, "word.txt"), "wb") as f:
        f.write("кот\r\n".encode("cp866"))
    return where


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("game", nargs="?", default=os.path.join(ROOT, "build/bench/game/viselica"))
    parser.add_argument("--big", help="a folder whose word.txt is the big list (default: the "
                        "build's own, written if missing)")
    parser.add_argument("--detail", action="store_true")
    args = parser.parse_args()
    game = os.path.abspath(args.game)
    build = os.path.dirname(os.path.dirname(game))
    report("one-word list", *measure(game, one_word(build), args.detail))
    report("big list", *measure(game, args.big or biglist.folder(build), args.detail))


if __name__ == "__main__":
    main()
