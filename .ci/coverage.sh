#!/usr/bin/env bash
# Line and branch coverage of RQ0BASE/ and QELRodamin/ by the whole test
# suite: builds the coverage preset (g++ --coverage), runs the tests from
# clean counters and prints gcovr's reports, with the lines and branches
# still missed listed per file.
#
# Usage: .ci/coverage.sh [build-dir]   (default build/coverage)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/coverage}

cmake --preset coverage -B "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-8}" >/dev/null
find "$build" -name '*.gcda' -delete
ctest --test-dir "$build" -j "${JOBS:-8}" --output-on-failure >/dev/null

# Branches the compiler adds for exception unwinding are not decisions in
# our code: leave them out.
tracefile="$build/coverage.json"
gcovr --root . --object-directory "$build" --filter 'RQ0BASE/' --filter 'QELRodamin/' \
  --exclude-throw-branches --exclude-unreachable-branches -j "${JOBS:-8}" --json "$tracefile"
echo "-- line coverage"
gcovr --add-tracefile "$tracefile" --txt
echo "-- branch coverage"
gcovr --add-tracefile "$tracefile" --branches --txt
