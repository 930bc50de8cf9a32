#!/usr/bin/env python3
"""Prints the speed and memory figures of a benchmark build (bench/run.sh makes
one and runs this): the word choice against its stdio floor; games per second
of the real executable; piped games and the start-up to the first board
against a C floor that makes the same reads and writes (floor.py); the memory
of players on ptys (memory.py); and on a whole-language list (95 MB, 10
million CR LF lines, written into the build folder once: biglist.py), three
word choices against a floor that reads and counts with SIMD.
Usage: run.py [BUILD]"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import biglist  # noqa: E402
import floor  # noqa: E402
import memory  # noqa: E402

GAMES = 10_000
FLOOR_GAMES = 4_000
MISS = b"!"  # in no word of the sample list: ten of them lose any game


def least(build, *args, env=None):
    """The least real time of 9 repetitions of each benchmark of words_bench, by
    name, in its unit; the benchmarks' repetitions are interleaved, so that a
    busy spell of the machine falls on all alike, and other work can only add."""
    run = subprocess.run([os.path.join(build, "bench", "words_bench"),
                          "--benchmark_format=json", "--benchmark_repetitions=9",
                          "--benchmark_enable_random_interleaving=true", *args],
                         capture_output=True, text=True, check=True, env=env)
    times = {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b["run_type"] == "iteration":
            times.setdefault(b["run_name"].split("/")[0], []).append(b["real_time"])
    return {name: min(values) for name, values in times.items()}


def word_choice(build):
    """Microseconds of choose_word and of its stdio floor, measured in one run."""
    m = least(build)
    return m["choose_word"], m["stdio_floor"]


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


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/bench"))
    game = os.path.join(build, "game", "viselica")

    choose_word, floor_us = word_choice(build)
    print(f"word choice, 32,767-line list:  choose_word {choose_word:.0f} us, stdio fgets floor {floor_us:.0f} us, "
          f"ratio {choose_word / floor_us:.2f} (least of 9; goal <= 1.1)")

    words = sample_list()
    with tempfile.TemporaryDirectory(prefix="viselica-bench-") as folder:
        count = words.count(b"\n")
        with open(os.path.join(folder, "word.txt"), "wb") as f:
            f.write(words)
        seconds = statistics.median(timed(game, folder, GAMES) for _ in range(3))
        print(f"{GAMES:,} games, sample list ({count:,} words), "
              f"10 keys each: {GAMES / seconds:,.0f} games/s ({seconds:.2f} s, median of 3)")
    floor.report(game, os.path.join(build, "bench", "floor"), words, keys_for(FLOOR_GAMES),
                 FLOOR_GAMES)

    big = biglist.folder(build)
    size = os.path.getsize(os.path.join(big, "word.txt"))
    m = least(build, "--benchmark_filter=three_", env=dict(os.environ, VISELICA_BENCH_BIG=big))
    ours, base, big_reads = m["three_choices"], m["three_floor_choices"], m["three_floor_choices_128k"]
    print(f"{biglist.LINES:,}-line CR LF list ({size / 1e6:.0f} MB): 3 word choices {ours:.1f} ms, "
          f"3 of the SIMD read-and-count floor with the same reads {base:.1f} ms, ratio "
          f"{ours / base:.2f} (least of 9; goal <= 1.2); the floor with 128 KiB reads "
          f"{big_reads:.1f} ms")

    memory.report("one-word list", *memory.measure(game, memory.one_word(build), False))
    memory.report("big list", *memory.measure(game, big, False))


if __name__ == "__main__":
    main()
