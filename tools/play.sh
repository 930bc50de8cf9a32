#!/bin/sh
# Builds the game in the repository, then starts it in the folder this script
# was started from: the word.txt there, or the list shipped with the game
# where that folder has none.
set -eu
here=$(pwd)
cd "$(dirname "$0")/.."
sh tools/deps.sh
cmake --preset play >/dev/null
cmake --build --preset play
game="$(pwd)/build/play/game/viselica"
cd "$here"
exec "$game"
