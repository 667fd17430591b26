#!/usr/bin/env bash
# Photographs the program's window under a virtual X display and writes docs/screenshot.png.
#
#   tools/screenshot.sh                       the window with example paths typed in
#   tools/screenshot.sh --progress 45 out.png the same with the LEDs stopped at 45 of 100
#   tools/screenshot.sh --scale 2             on a screen of device pixel ratio 2
#                                             (QT_SCALE_FACTOR=2), as docs/screenshot@2x.png
#
# Builds the window's photo stand (sondrix_screenshot) in build-screenshot/ first when needed;
# BUILD_DIR chooses another build folder. Needs xvfb-run and ImageMagick's import.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-screenshot}
progress=()
scale=1
while [[ ${1:-} == --* ]]; do
  case $1 in
    --progress) progress=(--progress "$2") ;;
    --scale) scale=$2 ;;
    *) echo "usage: $0 [--progress N] [--scale N] [OUTPUT.png]" >&2; exit 64 ;;
  esac
  shift 2
done
if [[ $scale == 1 ]]; then
  output=${1:-$root/docs/screenshot.png}
else
  output=${1:-$root/docs/screenshot@${scale}x.png}
fi

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DSONDRIX_BUILD_BENCH=OFF >/dev/null
fi
ninja -C "$build" -j2 sondrix_screenshot >/dev/null

# The window centres itself on the screen; with no window manager it has no frame, so its
# client area lies exactly in the middle.
screen_w=$((640 * scale)) screen_h=$((480 * scale))
window_w=$((344 * scale)) window_h=$((184 * scale))
shot=$(mktemp --suffix=.png)
trap 'rm -f "$shot"' EXIT

QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 ${screen_w}x${screen_h}x24" bash -c '
  "$1" "${@:3}" & pid=$!
  sleep 3
  import -window root "$2"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' _ "$build/tests/app/sondrix_screenshot" "$shot" "${progress[@]}"

convert "$shot" -crop "${window_w}x${window_h}+$(((screen_w - window_w) / 2))+$(((screen_h - window_h) / 2))" +repage "$output"
echo "wrote $output"
