#!/usr/bin/env bash
# Static analysis of the libraries' own sources (RQ0BASE/src and
# QELRodamin/RDMUtils.m/src, with their headers): clang-tidy with the
# checked-in .clang-tidy, then cppcheck. Fails on any finding of either.
#
# Usage: .ci/static-analysis.sh [build-dir]   (default build/static-analysis)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/static-analysis}

# Only the compilation database is needed; nothing is compiled.
cmake --preset dev -B "$build" >/dev/null
database="$build/compile_commands.json"
sources="^$root/(RQ0BASE/src|QELRodamin/RDMUtils.m/src)/"

echo "-- clang-tidy"
# g++ compiles C++17 without a -std flag, so tell clang which standard to use.
# clang-tidy's "N warnings generated" lines count diagnostics from outside our
# sources, which are not shown: drop them.
run-clang-tidy-14 -p "$build" -quiet -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" -extra-arg=-std=c++17 "$sources" \
  2> >(grep -v -E '^[0-9]+ warnings( and [0-9]+ errors?)? generated\.$' >&2)

echo "-- cppcheck"
# cppcheck matches its filters against paths relative to where it runs.
# Once QELUnicodeString.h specialises std::hash, cppcheck reads the shifts
# `hash << 5` of QELUnicodeString.cpp's hash function as a template argument
# list and calls the variable unread.
cppcheck --project="$database" \
  --file-filter="RQ0BASE/src/*" --file-filter="QELRodamin/RDMUtils.m/src/*" \
  --suppress=unreadVariable:RQ0BASE/src/QELUnicodeString.cpp \
  --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 --quiet
echo "static analysis: clean"
