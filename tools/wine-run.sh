#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM ARGS...: runs a Windows program under wine64 in
# the private wine prefix PREFIX, prepared on first use (no display needed;
# parallel first uses wait for one another).
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all
# A crash ends the program instead of starting wine's debugger.
export WINEDLLOVERRIDES="winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -e "$prefix/.ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -e "$prefix/.ready" ]; then
      # wineboot's complaint about the missing 32-bit half is harmless.
      DISPLAY= "$wine" wineboot -i >/dev/null 2>&1 || true
      "$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w || true
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix.lock"
fi
# The prefix's server and services started apart from this program's
# standard streams: started by the program, they would hold its output open
# until the prefix's last program ends (a test then lasts as long as the whole
# suite). They end a minute after the last program.
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver
(
  flock 9
  # Exits 2 at once when a server runs; neither keeps the lock.
  if "$server" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"
