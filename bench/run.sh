#!/bin/sh
# Builds the benchmark preset (g++, optimised as the game is) and prints the
# figures: the word choice against plain stdio and against a SIMD floor on a
# 95 MB list, games per second, piped games and the start-up against a C floor
# that makes the same reads and writes, Private_Dirty per player on ptys, and
# the writes and bytes of a board on a terminal. About a minute.
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
python3 bench/run.py build/bench
python3 bench/writes.py build/bench/game/viselica
