#!/usr/bin/env bash
# Builds the API reference (the `rdmutils_docs` target) from the exported headers.
# Doxygen's warnings are errors there, an undocumented public member
# included, so this fails on any of them.
#
# Usage: .ci/docs.sh [build-dir]   (default build/docs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/docs}

command -v doxygen >/dev/null || { echo "doxygen is not installed"; exit 1; }
# The reference needs no tests; leaving them out spares GoogleTest.
cmake -S . -B "$build" -DRDMUTILS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target rdmutils_docs
echo "API reference: $build/docs/html/index.html"
