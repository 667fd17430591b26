#!/usr/bin/env bash
# Photographs the program's window under a virtual X display and writes docs/screenshot.png.
#
#   tools/screenshot.sh                       the window with example paths typed in
#   tools/screenshot.sh --progress 45 out.png the same with the LEDs stopped at 45 of 100
#
# Builds the window's photo stand (sondrix_screenshot) in build-screenshot/ first when needed;
# BUILD_DIR chooses another build folder. Needs xvfb-run and ImageMagick's import.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-screenshot}
progress=()
if [[ ${1:-} == --progress ]]; then
  progress=(--progress "$2")
  shift 2
fi
output=${1:-$root/docs/screenshot.png}

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DSONDRIX_BUILD_BENCH=OFF >/dev/null
fi
ninja -C "$build" -j2 sondrix_screenshot >/dev/null

# The window centres itself on the screen; with no window manager it has no frame, so its
# client area lies exactly in the middle.
screen_w=640 screen_h=480 window_w=344 window_h=184
shot=$(mktemp --suffix=.png)
trap 'rm -f "$shot"' EXIT

xvfb-run -a -s "-screen 0 ${screen_w}x${screen_h}x24" bash -c '
  "$1" "${@:3}" & pid=$!
  sleep 3
  import -window root "$2"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' _ "$build/tests/app/sondrix_screenshot" "$shot" "${progress[@]}"

convert "$shot" -crop "${window_w}x${window_h}+$(((screen_w - window_w) / 2))+$(((screen_h - window_h) / 2))" +repage "$output"
echo "wrote $output"
