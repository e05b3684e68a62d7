#!/usr/bin/env bash
# Without GoogleTest, the release preset still configures, builds and runs
# the example, and installs: CMake is told to find no GoogleTest, the tests
# must then be off, and a consumer is built against the install the ways
# tests/install/check_install.cmake lists.
#   .ci/without-googletest.sh   (builds in build/without-googletest)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build/without-googletest
rm -rf "$build"
cmake --preset release -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
tests=$(sed -n 's/^RDMUTILS_BUILD_TESTS:BOOL=//p' "$build/CMakeCache.txt")
if [[ $tests != OFF ]]; then
  echo "without GoogleTest, RDMUTILS_BUILD_TESTS is '$tests', not OFF"
  exit 1
fi
cmake --build "$build" --target rdmutils_run_example
cmake --install "$build" --prefix "$build/prefix"
cmake -DPREFIX="$build/prefix" -DWORK_DIR="$build/consumer" -DCONSUMER_DIR="$PWD/tests/install" \
  -DCONFIG=Release "-DGENERATOR=Unix Makefiles" -DLIBDIR=lib -DDATADIR=share \
  -DCXX_COMPILER=c++ -DPKG_CONFIG=pkg-config -P tests/install/check_install.cmake
