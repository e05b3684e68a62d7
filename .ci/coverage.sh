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
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
find "$build" -name '*.gcda' -delete
# Quiet unless a test fails, when its output is shown.
if ! ctest --test-dir "$build" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure >"$build/ctest.log" 2>&1; then
  cat "$build/ctest.log"
  exit 1
fi

# One tracefile per object folder, merged by coverage_merge.py: gcov marks a
# branch as exception-only only where its line ran, and gcovr's own merge
# would bring such branches back from objects in which the line never ran.
# Branches the compiler adds for exception unwinding are not decisions in our
# code: leave them out.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rdmutils-coverage.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tracefiles=()
while IFS= read -r -d '' objects; do
  tracefile="$scratch/${#tracefiles[@]}.json"
  gcovr --root . --filter 'RQ0BASE/' --filter 'QELRodamin/' \
    --exclude-throw-branches --exclude-unreachable-branches --json "$tracefile" "$objects"
  tracefiles+=("$tracefile")
done < <(find "$build" -type d -name '*.dir' -print0)
tracefile="$build/coverage.json"
python3 .ci/coverage_merge.py "$tracefile" "${tracefiles[@]}"

echo "-- line coverage"
gcovr --add-tracefile "$tracefile" --txt
echo "-- branch coverage"
gcovr --add-tracefile "$tracefile" --branches --txt
