#!/bin/sh
# Builds with g++ and with clang++ (warnings are errors in both) and runs every test.
set -eu
cd "$(dirname "$0")/.."
sh tools/deps.sh test
for preset in default clang; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
ctest --preset default
