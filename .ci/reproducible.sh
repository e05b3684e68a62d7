#!/usr/bin/env bash
# The shipped libraries are reproducible and path-free: the package preset's
# optimised libraries, with their debug information, are built from this
# tree in two folders of different names and lengths, and must be
# byte-identical, unstripped, and hold neither folder's path nor the source
# tree's (as `strings` sees them). Only the two libraries are built.
#
# Usage: .ci/reproducible.sh   (builds in build/reproducible-a and
#                               build/reproducible/second-folder)
set -euo pipefail
cd "$(dirname "$0")/.."

builds=("$PWD/build/reproducible-a" "$PWD/build/reproducible/second-folder")
for build in "${builds[@]}"; do
  rm -rf "$build"
  cmake --preset package -B "$build" >/dev/null
  cmake --build "$build" --target RQ0BASE RDMUtils -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
done

failed=0
for library in RQ0BASE/libRQ0BASE.so.1.0.0 QELRodamin/libRDMUtils.so.1.0.0; do
  first=${builds[0]}/$library
  second=${builds[1]}/$library
  if cmp -s "$first" "$second"; then
    echo "$library: identical in both folders ($(sha256sum <"$first" | cut -c1-16))"
  else
    echo "$library: differs between the two folders"
    failed=1
  fi
  for path in "$PWD" "${builds[@]}"; do
    if strings -a "$first" "$second" | grep -F -q "$path"; then
      echo "$library: holds the path $path"
      failed=1
    fi
  done
done
exit "$failed"
