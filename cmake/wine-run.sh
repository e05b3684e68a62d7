#!/bin/bash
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

[ $# -gt 0 ] || exit 0

# Now and then, on a loaded machine, Wine ends a program before its main()
# with a failure status and not a byte of output. A GoogleTest program
# writes its first line before any test runs, so for the test programs such
# a run is a launch that failed, not a test that did: it is started again,
# twice at most. A program that fails silently every time still fails. The
# output is passed on as it comes; the error output once the run ends, kept
# apart from the output that test discovery parses.
runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT
for attempt in 1 2 3; do
  set +e
  "$wine" "$@" 2>"$runs/stderr" | tee "$runs/stdout"
  status=${PIPESTATUS[0]}
  set -e
  cat "$runs/stderr" >&2
  if [ "$status" -eq 0 ] || [ -s "$runs/stdout" ] || [ "$attempt" -eq 3 ]; then
    exit "$status"
  fi
  echo "wine-run.sh: $1 exited with $status before writing anything; starting it again" >&2
done
