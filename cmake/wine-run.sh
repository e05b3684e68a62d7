#!/bin/sh
# Runs a program of the Windows cross build under Wine, headless, inside a
# throwaway Wine prefix that belongs to one build tree:
#   wine-run.sh PREFIX [PROGRAM [ARGUMENTS...]]
# The first run creates the prefix; runs started meanwhile wait for it.
# Without a program it only makes sure the prefix exists.
set -eu

prefix=$1
shift

# Debian's wine64 package keeps its loader out of PATH.
wine=/usr/lib/wine/wine64
export WINELOADER="$wine"
export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko download prompts while the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -e "$prefix/.initialised" ]; then
    rm -rf "$prefix"
    "$wine" wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver --wait
    touch "$prefix/.initialised"
  fi
) 9>"$prefix.lock"

if [ $# -gt 0 ]; then
  exec "$wine" "$@"
fi
