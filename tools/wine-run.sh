#!/usr/bin/env bash
# Runs a program of the Windows build under wine64, with no display and as any user: in the
# prefix SONDRIX_WINEPREFIX, which the first program to run makes (under a lock, as ctest starts
# several at once). Its exit status is the program's.
set -euo pipefail
export WINEPREFIX=${SONDRIX_WINEPREFIX:?the wine prefix to run in}
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko, which would wait for an answer.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
