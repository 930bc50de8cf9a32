#!/bin/sh
# Builds with g++ (also from POSIX calls alone), with clang++, for Windows and
# for the web page (warnings are errors in all) and runs every test. Each
# stage is named as it starts and its output is kept back unless it fails;
# then it is shown whole. The last
# line is "N passed, N failed": every test of a ctest run counts, and every
# other stage counts as one.
set -u
cd "$(dirname "$0")/.." || exit 1
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
passed=0
failed=0

# stage NAME COMMAND...: runs one stage; its status is the command's.
stage() {
  name=$1
  shift
  echo "== $name"
  started=$(date +%s)
  if "$@" >"$log/out" 2>&1; then
    passed=$((passed + 1))
    echo "   passed ($(($(date +%s) - started)) s)"
    return 0
  fi
  failed=$((failed + 1))
  cat "$log/out"
  echo "   FAILED: $name"
  return 1
}

# not_run NAME WHY: a stage that cannot run counts as failed.
not_run() {
  echo "== $1"
  echo "   FAILED: not run, $2"
  failed=$((failed + 1))
}

build() {
  cmake --preset "$1" && cmake --build --preset "$1"
}

# tests PRESET: a ctest run whose tests count one by one, from its summary
# line "N% tests passed, F tests failed out of T".
tests() {
  preset=$1
  echo "== ctest --preset $preset"
  started=$(date +%s)
  ctest --preset "$preset" --no-tests=error >"$log/out" 2>&1
  status=$?
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\).*/\1 \2/p' \
    "$log/out" | tail -n 1)
  if [ -z "$counts" ]; then
    failed=$((failed + 1))  # ctest ended before counting: the run itself failed
    cat "$log/out"
    echo "   FAILED: ctest --preset $preset ran no tests"
    return
  fi
  bad=${counts% *}
  all=${counts#* }
  passed=$((passed + all - bad))
  failed=$((failed + bad))
  if [ "$bad" -eq 0 ] && [ "$status" -eq 0 ]; then
    echo "   $all tests passed ($(($(date +%s) - started)) s)"
    return
  fi
  [ "$bad" -eq 0 ] && failed=$((failed + 1))  # a failure that ctest did not count
  # The failures in full, without the lines of the tests that passed.
  grep -Ev '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$log/out"
  echo "   FAILED: $bad of $all tests"
}

fuzz() {
  sh fuzz/run.sh build/clang 5
}

bench() {
  build bench &&
    build/bench/bench/words_bench --benchmark_min_time=0.01 --benchmark_format=json >/dev/null &&
    python3 bench/floor.py build/bench &&
    python3 bench/writes.py build/bench/game/viselica
}

tidy() {
  run-clang-tidy -p build/default -quiet 'console/|words/|game/|tests/'
}

# Every process a test starts inherits this mark, so that a browser, driver
# or display left behind is known as this run's, whoever else runs them.
VISELICA_TEST_RUN="$$-$(date +%s)"
export VISELICA_TEST_RUN

# left_behind: fails, naming them, if processes run a program of the build
# trees, or a browser, browser driver, X display or web server (node,
# python3) that this run started (every test ends the games, browsers and
# servers it starts; one left would spin or hang on a CI machine for good).
left_behind() {
  root="$(pwd)/build/"
  left=""
  for proc in /proc/[0-9]*; do
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    case $exe in
      "$root"*) left="$left ${proc#/proc/}" ;;
      */chromium | */chrome | */firefox* | */WebKit* | */MiniBrowser | */Xvfb | */node | */python3*)
        tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qx "VISELICA_TEST_RUN=$VISELICA_TEST_RUN" &&
          left="$left ${proc#/proc/}" ;;
    esac
  done
  [ -z "$left" ] && return 0
  # shellcheck disable=SC2086
  ps -o pid,ppid,stat,etime,args -p "$(echo $left | tr ' ' ',')"
  return 1
}

stage "test tools (tools/deps.sh test)" sh tools/deps.sh test

# The default suite first: its unit tables show most faults within a minute.
if stage "build with g++ (default preset)" build default; then
  built_default=yes
  tests default
else
  built_default=no
  not_run "ctest --preset default" "the build failed"
fi
# The whole suite again on the terminal platform built from POSIX calls alone,
# as on macOS and the BSDs: their fallbacks for Linux's own calls and /proc.
if stage "build from POSIX calls alone (portable preset)" build portable; then
  tests portable
else
  not_run "ctest --preset portable" "the build failed"
fi
if stage "build with clang++ (clang preset)" build clang; then
  built_clang=yes
else
  built_clang=no
fi

# The Windows game, cross-built with mingw-w64 (warnings are errors there too):
# the games, the console and the package tested under wine.
if stage "build for Windows with mingw-w64 (windows preset)" build windows; then
  tests windows
else
  not_run "ctest --preset windows" "the build failed"
fi

# The web page, compiled to WebAssembly with emscripten (warnings are errors
# there too), played in Chromium, Firefox ESR and WebKitGTK; its games are
# compared with the g++ build's, and the site is zipped as it would be published.
web() {
  build web && cpack --preset web
}
if stage "build the web page with emscripten (web preset)" web; then
  if [ "$built_default" = yes ]; then
    tests web
  else
    not_run "ctest --preset web" "the g++ build, whose games the page's must equal, failed"
  fi
else
  not_run "ctest --preset web" "the build failed"
fi

# The whole suite again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (clang++; the fuzz seeds replay there too).
if stage "build with sanitizers (sanitize preset)" build sanitize; then
  tests sanitize
else
  not_run "ctest --preset sanitize" "the build failed"
fi

# A few seconds of fuzzing each target; libFuzzer comes with clang.
if [ "$built_clang" = yes ]; then
  stage "fuzzing, 5 s a target" fuzz
else
  not_run "fuzzing, 5 s a target" "the clang++ build failed"
fi

# The benchmarks still build, agree with stdio, and the C floor still replays
# the game's reads and writes (nothing timed); bench/run.sh gives the figures.
stage "benchmarks build and run (bench preset)" bench

# The README's Windows and web steps as it gives them, and tools/play.sh from
# a player's own folder, on a fresh clone of this commit.
stage "the README's steps on a fresh clone" python3 tests/process/readme_steps_test.py

# A distribution packager's builds, from a git archive of this commit: a plain
# Release configure (no preset), built and tested; the RPM built by rpmbuild
# with Fedora's flags, tested in its %check, linted and its game played.
stage "a packager's builds: plain Release and the RPM" python3 tests/process/packagers_test.py

# Static checks with the repository's .clang-tidy, over the default build's compile commands.
if [ "$built_default" = yes ]; then
  stage "clang-tidy" tidy
else
  not_run "clang-tidy" "the g++ build failed"
fi

stage "no process of the build trees left running" left_behind

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
