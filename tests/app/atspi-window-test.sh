#!/usr/bin/env bash
# The window as a screen reader sees it over AT-SPI on a real X server: a private session bus and
# accessibility bus, the program started with a source file, and tests/app/atspi_window_check.py
# reading the tree. Run under xvfb-run; needs Debian's dbus-x11, at-spi2-core, python3-pyatspi.
#   atspi-window-test.sh SONDRIX_PROGRAM
set -euo pipefail

program=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-launch "$launcher" /usr/bin/python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (apt-get install dbus-x11 at-spi2-core python3-pyatspi)"
    exit 77
  fi
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no python3-pyatspi"; exit 77; }

scratch=$(mktemp -d /tmp/sondrix-atspi.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n ${DBUS_SESSION_BUS_PID:-} ]] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

eval "$(dbus-launch --sh-syntax)"
export DBUS_SESSION_BUS_ADDRESS
"$launcher" --launch-immediately &
pids+=($!)
# The launcher publishes the accessibility bus's address on the session bus.
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done

source=$scratch/cruise-0042.dat
printf '%s\r\n' "1000151102004200012014420N03415W9907150845000000125" > "$source"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 LC_ALL=C.UTF-8 \
  "$program" "$source" &
pids+=($!)
/usr/bin/python3 "$here/atspi_window_check.py" "$source"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true

# Under a Russian locale a screen reader is offered no English word.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 LC_ALL=ru_RU.UTF-8 \
  "$program" "$source" &
pids+=($!)
/usr/bin/python3 "$here/atspi_window_check.py" --russian "$source"
