#!/usr/bin/env bash
# The Debian packages: built by CPack from the package preset (optimised
# libraries with debug information, under /usr) as librdmutils1 (the shared
# libraries), librdmutils-dev (what building against them needs) and
# librdmutils1-dbgsym (their debug information); checked with lintian, which
# must report no error and no warning, for long descriptions that do not
# repeat their synopses, and with apt, which must accept them as the README
# installs them (simulated); then unpacked with dpkg -x into a
# scratch root, against which a consumer is built through find_package and
# through pkg-config and run, and gdb's pretty-printers are checked on a
# program built against that root, with the root's debug information and
# printers, and once without the debug information.
#   .ci/package.sh   (builds in build/package)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build/package
rm -f "$build"/*.deb "$build"/*.ddeb
cmake --workflow --preset package
version=$(sed -n 's/^rdmutils (\([^)]*\)).*/\1/p;q' cmake/debian/changelog)
runtime=$build/librdmutils1_${version}_amd64.deb
development=$build/librdmutils-dev_${version}_amd64.deb
debug=$build/librdmutils1-dbgsym_${version}_amd64.ddeb
packages=("$runtime" "$development" "$debug")
for package in "${packages[@]}"; do
  dpkg --info "$package"
  dpkg --contents "$package"
done

# The library package holds the two libraries (with their SONAME links) and
# its documentation, nothing else; the development package needs it at its
# own version.
others=$(dpkg --contents "$runtime" | awk '{print $6}' | grep -v '/$' |
  grep -Ev '^\./usr/lib/[^/]+/lib(RDMUtils|RQ0BASE)\.so\.[0-9.]+$|^\./usr/share/doc/librdmutils1/' || true)
if [[ -n $others ]]; then
  echo "librdmutils1 holds more than the libraries:"
  echo "$others"
  exit 1
fi
depends=$(dpkg-deb --field "$development" Depends)
if [[ $depends != *"librdmutils1 (= $version)"* ]]; then
  echo "librdmutils-dev does not depend on librdmutils1 (= $version): $depends"
  exit 1
fi

lintian --fail-on error,warning "${packages[@]}"

# A long description says more than its synopsis and repeats none of it: no
# two words in a row of the synopsis come again in the long text.
words_of() { tr '[:upper:]' '[:lower:]' | tr -cs '[:alnum:]-' ' '; }
for package in "$runtime" "$development"; do
  description=$(dpkg-deb --field "$package" Description)
  read -ra synopsis <<<"$(head -n 1 <<<"$description" | words_of)"
  long=" $(tail -n +2 <<<"$description" | words_of) "
  for ((i = 0; i + 1 < ${#synopsis[@]}; i++)); do
    pair="${synopsis[i]} ${synopsis[i + 1]}"
    if [[ $long == *" $pair "* ]]; then
      echo "$(basename "$package"): the long description repeats the synopsis' \"$pair\""
      exit 1
    fi
  done
done

# The install the README gives, simulated: apt takes the three files by path
# and finds every dependency.
apt-get install --simulate "${packages[@]}" >/dev/null

root=$build/root
rm -rf "$root"
for package in "${packages[@]}"; do
  dpkg -x "$package" "$root"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$root/usr/lib/$multiarch
cmake -DPREFIX="$root/usr" -DWORK_DIR="$build/consumer" -DCONSUMER_DIR="$PWD/tests/install" \
  -DCONFIG=Release "-DGENERATOR=Unix Makefiles" -DLIBDIR="lib/$multiarch" \
  -DCXX_COMPILER=c++ -DPKG_CONFIG=pkg-config -P tests/install/check_install.cmake

echo "-- gdb pretty-printers against the release install"
subject=$build/printers_subject
# shellcheck disable=SC2046 # pkg-config's flags are words
c++ -std=c++17 -g -O0 tests/gdb/printers_subject.cpp \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs rdmutils) \
  -Wl,-rpath,"$libdir" -o "$subject"
# gdb looks a library's script up under each auto-load folder by the
# library's full path, which here starts with the scratch root's own: a link
# gives the packaged scripts that path.
auto_load=$build/gdb-auto-load
rm -rf "$auto_load"
mkdir -p "$auto_load$root/usr/lib"
ln -s "$root/usr/share/gdb/auto-load/usr/lib/$multiarch" "$auto_load$libdir"
LC_ALL=C.UTF-8 RDMUTILS_LIBRARIES_NEED_DEBUG_INFO=1 gdb -nx -batch \
  -iex "set debug-file-directory $root/usr/lib/debug" \
  -iex "add-auto-load-scripts-directory $auto_load" \
  -iex "add-auto-load-safe-path $auto_load" \
  -iex "add-auto-load-safe-path $root/usr/share/gdb/auto-load" \
  -x tests/gdb/check_printers.py "$subject"

echo "-- and without the debug-symbols package, as the README says: an object's address alone"
without_debug_info=$(LC_ALL=C.UTF-8 gdb -nx -batch \
  -iex "set debug-file-directory $build/no-debug-info" \
  -iex "add-auto-load-scripts-directory $auto_load" \
  -iex "add-auto-load-safe-path $auto_load" \
  -iex "add-auto-load-safe-path $root/usr/share/gdb/auto-load" \
  -ex "break InspectHere" -ex run -ex up -ex "print strings" -ex kill "$subject" 2>&1)
if ! grep -qE '"bob" => 0x[0-9a-f]+ \(object, counted\)' <<<"$without_debug_info"; then
  echo "$without_debug_info"
  exit 1
fi
