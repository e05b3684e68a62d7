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

# Each library source is built twice, into the shared and the static library.
# gcov marks exception-unwinding branches only in objects that ran, so a twin
# that never ran would bring back every such branch its executed twin had
# left out: set the notes of those twins aside while gcovr reads.
aside=$(mktemp -d "${TMPDIR:-/tmp}/rdmutils-coverage.XXXXXX")
twins=$(python3 - "$build" <<'PYTHON'
import collections, pathlib, sys
twins = collections.defaultdict(list)
for notes in pathlib.Path(sys.argv[1]).rglob("*.gcno"):
    targets = [i for i, part in enumerate(notes.parts) if part.endswith(".dir")]
    if targets:
        folder, source = notes.parts[:targets[-1] - 1], notes.parts[targets[-1] + 1:]
        twins[(folder, source)].append(notes)
for group in twins.values():
    ran = [notes for notes in group if notes.with_suffix(".gcda").exists()]
    if ran:
        for notes in group:
            if notes not in ran:
                print(notes)
PYTHON
)
mapfile -t unexecuted <<<"$twins"
restore() {
  for notes in "${unexecuted[@]}"; do
    [[ -n $notes ]] || continue
    if [[ -e $aside/$notes ]]; then mv "$aside/$notes" "$notes"; fi
  done
  rm -rf "$aside"
}
trap restore EXIT
for notes in "${unexecuted[@]}"; do
  [[ -n $notes ]] || continue
  mkdir -p "$aside/$(dirname "$notes")"
  mv "$notes" "$aside/$notes"
done

# Branches the compiler adds for exception unwinding are not decisions in
# our code: leave them out.
tracefile="$build/coverage.json"
gcovr --root . --object-directory "$build" --filter 'RQ0BASE/' --filter 'QELRodamin/' \
  --exclude-throw-branches --exclude-unreachable-branches -j "${JOBS:-8}" --json "$tracefile"
echo "-- line coverage"
gcovr --add-tracefile "$tracefile" --txt
echo "-- branch coverage"
gcovr --add-tracefile "$tracefile" --branches --txt
