#!/bin/sh
# Builds the game and starts it on the word list shipped beside it.
set -eu
cd "$(dirname "$0")/.."
sh tools/deps.sh
cmake --preset play >/dev/null
cmake --build --preset play
exec ./build/play/game/viselica
