#!/bin/sh
# A bounded fuzz run of each target: sh fuzz/run.sh BUILD_DIR [SECONDS_EACH].
# New inputs go to a scratch folder, the seeds stay as they are; a finding is
# kept in BUILD_DIR/fuzz/findings and fails the run.
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
findings="$build/fuzz/findings"
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for name in words keys; do
  mkdir "$scratch/$name"
  if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
      -rss_limit_mb=1024 -artifact_prefix="$findings/$name-" \
      "$scratch/$name" "$here/corpus/$name" >"$scratch/$name.log" 2>&1; then
    tail -n 40 "$scratch/$name.log"
    echo "fuzz_$name found a fault; the input is in $findings (run fuzz_$name on it to see it again)" >&2
    exit 1
  fi
  echo "fuzz_$name: $(tail -n 1 "$scratch/$name.log")"
done
