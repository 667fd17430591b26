#!/usr/bin/env bash
# Lists the engine's functions longer than 80 lines and fails if there is one: a reader should be
# able to hold a function in mind. Reads the build's compile_commands.json.
#   tools/check-function-size.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
limit=80
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "check-function-size: clang-tidy is not installed" >&2
  exit 2
fi

report=$(cd "$root" && git ls-files 'engine/*.cpp' |
  xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet --header-filter="$root/engine/.*" \
    --checks='-*,readability-function-size' \
    --config="{CheckOptions: [{key: readability-function-size.LineThreshold, value: $limit}]}" \
    2>/dev/null | grep 'warning: function' | sed "s|^$root/||" | sort -u || true)
if [ -n "$report" ]; then
  echo "Engine functions over $limit lines:" >&2
  echo "$report" >&2
  exit 1
fi
echo "Function size: no engine function over $limit lines"
