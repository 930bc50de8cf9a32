#!/bin/sh
# Builds with g++ and with clang++ (warnings are errors in both) and for Windows,
# and runs every test.
set -eu
cd "$(dirname "$0")/.."
sh tools/deps.sh test
for preset in default clang; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
ctest --preset default

# The Windows game, cross-built with mingw-w64 (warnings are errors there too):
# the games, the console and the package tested under wine.
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows

# The whole suite again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (clang++; the fuzz seeds replay there too).
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize
# A few seconds of fuzzing each target; libFuzzer comes with clang.
if command -v clang++ >/dev/null 2>&1; then
  sh fuzz/run.sh build/clang 5
fi
# The benchmarks still build and agree with stdio; bench/run.sh gives the figures.
cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/bench/words_bench --benchmark_min_time=0.01 --benchmark_format=json >/dev/null
# Static checks with the repository's .clang-tidy, over the default build's compile commands.
run-clang-tidy -p build/default -quiet 'console/|words/|game/|tests/'
