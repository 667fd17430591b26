#!/usr/bin/env bash
# Builds the asset generator and writes assets/ (with assets/icons/) and docs/assets-sheet.png.
#   tools/make-assets.sh          regenerate in place
#   tools/make-assets.sh --check  regenerate into a temporary folder and compare with the tree
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SONDRIX_TOOLS_BUILD:-$root/build-tools}"

generator=()
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S "$root/tools" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel 2 >/dev/null

case "${1:-}" in
  "")
    "$build/make_assets" "$root/assets" "$root/docs/assets-sheet.png" 4
    ;;
  --check)
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    "$build/make_assets" "$scratch" "$scratch/assets-sheet.png" 4
    status=0
    while IFS= read -r made; do
      name="${made#"$scratch/"}"
      kept="$root/assets/$name"
      [[ "$name" == assets-sheet.png ]] && kept="$root/docs/$name"
      if ! cmp -s "$made" "$kept"; then
        echo "differs from the generator's output: ${kept#"$root/"}" >&2
        status=1
      fi
    done < <(find "$scratch" -type f | sort)
    exit "$status"
    ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac
