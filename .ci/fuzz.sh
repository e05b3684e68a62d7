#!/usr/bin/env bash
# Builds the fuzz preset and runs every *fuzz* program it produced for
# FUZZ_SECONDS (default 60) on a scratch copy of its seed corpus,
# fuzz/corpus/<name without _fuzzer>/. Fails on the first finding; the input
# that caused it is kept under the scratch folder printed below.
# Everything a run writes (corpora, findings, logs, and the fuzz-<n>.log
# files libFuzzer writes into its working folder when it runs jobs) stays in
# the scratch folder <build-dir>/runs, emptied first.
#
# Usage: .ci/fuzz.sh [build-dir]   (default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/fuzz}")
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null

scratch=$build/runs
rm -rf "$scratch"
mkdir -p "$scratch"
echo "scratch corpora and findings: $scratch"
found=0
ran=0
for fuzzer in "$build"/fuzz/*fuzz*; do
  [[ -f $fuzzer && -x $fuzzer ]] || continue
  name=$(basename "$fuzzer")
  ran=$((ran + 1))
  seeds=fuzz/corpus/${name%_fuzzer}
  corpus=$scratch/$name/corpus
  mkdir -p "$corpus" "$scratch/$name/findings"
  if [[ -d $seeds ]]; then
    cp "$seeds"/* "$corpus"/
  fi
  echo "-- $name for ${seconds}s"
  if ! (cd "$scratch/$name" && "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$scratch/$name/findings/" "$corpus" >"$scratch/$name/log" 2>&1); then
    tail -n 40 "$scratch/$name/log"
    echo "$name: finding kept in $scratch/$name/findings/"
    found=1
    continue
  fi
  grep -E '^(stat::number_of_executed_units|Done)' "$scratch/$name/log" || true
done
if ((ran == 0)); then
  echo "no fuzzer was built in $build/fuzz"
  exit 1
fi
exit "$found"
