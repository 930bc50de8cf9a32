#!/bin/sh
# Builds the benchmark preset (g++, optimised as the game is) and prints the
# figures: word choice against plain stdio, games per second, peak memory, and
# the writes and bytes of a board on a terminal.
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
python3 bench/run.py build/bench
python3 bench/writes.py build/bench/game/viselica
