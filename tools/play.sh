#!/bin/sh
# Builds the game and starts it on the word list shipped beside it.
set -eu
cd "$(dirname "$0")/.."
sh tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec ./build/default/game/viselica
