#!/usr/bin/env python3
"""Prints the speed and memory figures of a benchmark build (bench/run.sh makes
one): the word choice against its stdio floor, games per second of the real
executable, and its peak memory after few and after many games; then, on a
whole-language list written for the run (95 MB, 10 million CR LF lines, not
kept), three word choices against six `wc -l` passes and the peak memory of a
game on it against one on a one-word list."""

import array
import fcntl
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAMES = 10_000
FEW = 10
MISS = b"!"  # in no word of the sample list: ten of them lose any game
BIG_LINES = 10_000_000


def medians(build, *args, env=None):
    """Median times of the benchmarks of words_bench, by name."""
    run = subprocess.run([os.path.join(build, "bench", "words_bench"),
                          "--benchmark_format=json", "--benchmark_repetitions=9",
                          "--benchmark_report_aggregates_only=true", *args],
                         capture_output=True, text=True, check=True, env=env)
    return {b["run_name"].split("/")[0]: b["real_time"]
            for b in json.loads(run.stdout)["benchmarks"] if b["aggregate_name"] == "median"}


def word_choice(build):
    """Median microseconds of vybor and of its stdio floor, measured in one run."""
    m = medians(build)
    return m["vybor"], m["stdio_floor"]


def write_big_list(path):
    """10 million Cyrillic words of 3 to 12 letters, CR LF ended: about 95 MB.
    The same list on every run."""
    rng = random.Random(866)
    letters = bytes(range(0xA0, 0xB0)) + bytes(range(0xE0, 0xF0))  # а..п, р..я
    pool = [bytes(rng.choices(letters, k=rng.randint(3, 12))) for _ in range(100_000)]
    with open(path, "wb") as f:
        f.write(b"\r\n".join(rng.choices(pool, k=BIG_LINES)) + b"\r\n")


def wc_passes(path, passes=6, repeat=9):
    """Median seconds of `passes` runs of `wc -l` over the file."""
    times = []
    for _ in range(repeat):
        begin = time.perf_counter()
        for _ in range(passes):
            subprocess.run(["wc", "-l", path], stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - begin)
    return statistics.median(times)


def sample_list():
    with open(os.path.join(ROOT, "data", "words.utf8.txt"), encoding="utf-8") as f:
        data = f.read().encode("cp866")
    if MISS in data:
        sys.exit(f"bench: {MISS!r} is in the sample list; pick another missing key")
    return data.replace(b"\n", b"\r\n")


def keys_for(games):
    """Keys that lose `games` games in a row and then leave."""
    return (MISS * 10 + b"1") * (games - 1) + MISS * 10 + b"3"


def finished(proc, out_path, games):
    with open(out_path, "rb") as out:
        screens = out.read().count("Вы проиграли.".encode("cp866"))
    if proc.returncode != 0 or screens != games:
        sys.exit(f"bench: {games} games ended with status {proc.returncode} "
                 f"after {screens} end screens")


def start(game, folder):
    out_path = os.path.join(folder, "out")
    out = open(out_path, "wb")
    proc = subprocess.Popen([game], cwd=folder, stdin=subprocess.PIPE, stdout=out,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    out.close()
    return proc, out_path


def timed(game, folder, games):
    """Seconds that `games` games take, the whole process, keys piped in."""
    keys = keys_for(games)
    begin = time.perf_counter()
    proc, out_path = start(game, folder)
    proc.communicate(keys)
    seconds = time.perf_counter() - begin
    finished(proc, out_path, games)
    return seconds


def wait_for_key(proc):
    """Returns once the game has read every key sent and sleeps in its read."""
    unread = array.array("i", [0])
    idle = 0
    deadline = time.monotonic() + 300
    while idle < 5:
        if time.monotonic() > deadline or proc.poll() is not None:
            sys.exit(f"bench: the game did not wait for a key ({proc.poll()})")
        time.sleep(0.02)
        fcntl.ioctl(proc.stdin.fileno(), termios.FIONREAD, unread)
        with open(f"/proc/{proc.pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        idle = idle + 1 if unread[0] == 0 and state == "S" else 0


def peak_memory(game, folder, checkpoints):
    """The game's peak RSS in KiB after each number of games in `checkpoints`,
    all in one process, read at the end screen while it waits for its key.
    (A child's ru_maxrss would count the Python process it was forked from.)"""
    games = checkpoints[-1]
    keys = keys_for(games)
    proc, out_path = start(game, folder)
    peaks, sent = [], 0
    for played in checkpoints:
        upto = played * 11 - 1  # up to that game's end screen key
        proc.stdin.write(keys[sent:upto])
        proc.stdin.flush()
        sent = upto
        wait_for_key(proc)
        with open(f"/proc/{proc.pid}/status") as f:
            peaks.append(next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")))
    proc.communicate(keys[sent:])
    finished(proc, out_path, games)
    return peaks


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/bench"))
    game = os.path.join(build, "game", "viselica")

    vybor, floor = word_choice(build)
    print(f"word choice, 32,767-line list:  vybor {vybor:.0f} us, stdio fgets floor {floor:.0f} us, "
          f"ratio {vybor / floor:.2f} (goal <= 1.1)")

    with tempfile.TemporaryDirectory(prefix="viselica-bench-") as folder:
        words = sample_list()
        count = words.count(b"\n")
        with open(os.path.join(folder, "word.txt"), "wb") as f:
            f.write(words)
        seconds = statistics.median(timed(game, folder, GAMES) for _ in range(3))
        print(f"{GAMES:,} games, sample list ({count:,} words), "
              f"10 keys each: {GAMES / seconds:,.0f} games/s ({seconds:.2f} s, median of 3)")
        few, many = peak_memory(game, folder, [FEW, GAMES])
        print(f"peak memory (VmHWM, max RSS) of one process: {few:,} KiB after {FEW} games, "
              f"{many:,} KiB after {GAMES:,} games (goal: equal)")

    with tempfile.TemporaryDirectory(prefix="viselica-bench-big-") as folder:
        big = os.path.join(folder, "word.txt")
        write_big_list(big)
        size = os.path.getsize(big)
        wc = wc_passes(big)
        choices = medians(build, "--benchmark_filter=three_choices",
                          env=dict(os.environ, VISELICA_BENCH_BIG=folder))["three_choices"] / 1000
        print(f"{BIG_LINES:,}-line CR LF list ({size / 1e6:.0f} MB): 3 word choices {choices:.3f} s, "
              f"6 wc -l passes {wc:.3f} s, ratio {choices / wc:.2f} (goal <= 1.5)")
        on_big = peaks(game, folder)
    with tempfile.TemporaryDirectory(prefix="viselica-bench-one-") as folder:
        with open(os.path.join(folder, "word.txt"), "wb") as f:
            f.write("кот\r\n".encode("cp866"))
        on_one = peaks(game, folder)
    print(f"peak memory (VmHWM) after 3 games, median of {len(on_big)} runs (range): "
          f"{statistics.median(on_big):,.0f} KiB ({min(on_big):,}..{max(on_big):,}) on that list, "
          f"{statistics.median(on_one):,.0f} KiB ({min(on_one):,}..{max(on_one):,}) "
          f"on a one-word list (goal: equal)")


def peaks(game, folder, runs=9):
    """Peak memory after 3 games, in separate runs: it moves by some pages from
    one process to the next, whatever the list."""
    return [peak_memory(game, folder, [3])[0] for _ in range(runs)]


if __name__ == "__main__":
    main()
