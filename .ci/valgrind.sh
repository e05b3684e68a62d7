#!/usr/bin/env bash
# Runs every test program of a plain Debug build under valgrind's memcheck,
# whole, with leak checking: any memory error or definite or indirect leak
# fails. Tests that run CMake or CTest themselves (builds, installs) or gdb
# (the pretty-printers) are left out: they test the build and the debugger's
# view, not the library's memory.
#
# Usage: .ci/valgrind.sh [build-dir]   (default build/dev, the test preset's
# own folder, which is then already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}

cmake --preset dev -B "$build" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null

# The programs behind the registered tests, from CTest's own list.
mapfile -t programs < <(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, os, sys
commands = [test["command"] for test in json.load(sys.stdin)["tests"] if test.get("command")]
for program in sorted({command[0] for command in commands}):
    if os.path.basename(program) in ("cmake", "ctest", "gdb"):
        print("skipped: " + program, file=sys.stderr)
    else:
        print(program)
')
if ((${#programs[@]} == 0)); then
  echo "no test program found in $build"
  exit 1
fi

# Some test programs replace operator new to count and fail allocations;
# nouseroverride keeps their replacement, and memcheck still sees the malloc
# and free beneath it.
failed=0
for program in "${programs[@]}"; do
  echo "-- $(basename "$program")"
  if ! valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite,indirect \
      --soname-synonyms=somalloc=nouseroverride --error-exitcode=1 --quiet \
      "$program" --gtest_brief=1; then
    echo "$(basename "$program"): memcheck found errors (or the tests failed)"
    failed=1
  fi
done
exit "$failed"
