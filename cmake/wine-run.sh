#!/bin/sh
# Runs a program of the Windows cross build under Wine, headless, inside a
# throwaway Wine prefix that belongs to one build tree:
#   wine-run.sh PREFIX [PROGRAM [ARGUMENTS...]]
# The first run creates the prefix; runs started meanwhile wait for it.
# Without a program it only makes sure the prefix and its Wine server are up.
set -eu

prefix=$1
shift

# Debian's wine64 package keeps its loader out of PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINELOADER="$wine"
export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko download prompts while the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Wine's service processes inherit the output of the program that starts
# them and outlive it, which would keep CTest waiting on that program's
# output. So they are started here, tied to no output and not holding the
# lock (fd 9), by a server that stays up between programs run in quick
# succession. A server found running here may be about to end its idle time
# and leave the program to start one of its own, holding its output; it
# therefore stays up two minutes, longer than a test run ever goes without a
# program under Wine (builds of the install and compile-fail tests included).
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -e "$prefix/.initialised" ]; then
    rm -rf "$prefix"
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&-
    "$wineserver" --wait 9>&-
    touch "$prefix/.initialised"
  fi
  if "$wineserver" --persistent=120 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$prefix.lock"

if [ $# -gt 0 ]; then
  exec "$wine" "$@"
fi
