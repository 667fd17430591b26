#!/usr/bin/env bash
# Writes the map's land outlines, assets/land/land-110m.bin and land-50m.bin, from the Natural
# Earth land of npm's world-atlas package (fetched with `npm pack` into a temporary folder).
#   tools/make-land.sh          rewrite them in place
#   tools/make-land.sh --check  write them into a temporary folder; fails if a committed one differs
# Needs npm (or WORLD_ATLAS_TGZ, the package's tarball, fetched before) and Debian's python3.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version=2.0.2
sha256=032e7765f2ce00edaeafec23ff22bc3b77e42987c257da944cc585b452c05b97

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
tarball=${WORLD_ATLAS_TGZ:-}
if [[ -z $tarball ]]; then
  (cd "$scratch" && npm pack --silent "world-atlas@$version" >/dev/null)
  tarball="$scratch/world-atlas-$version.tgz"
fi
echo "$sha256  $tarball" | sha256sum --check --quiet
tar -xzf "$tarball" -C "$scratch" package/land-110m.json package/land-50m.json package/LICENSE

case "${1:-}" in
  "") out="$root/assets/land" ;;
  --check) out="$scratch/out" ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
mkdir -p "$out"
for scale in 110m 50m; do
  /usr/bin/python3 "$root/tools/make_land.py" "$scratch/package/land-$scale.json" "$out/land-$scale.bin"
done
{
  echo "The outlines land-110m.bin and land-50m.bin are made by tools/make-land.sh from the"
  echo "land of Natural Earth 4.1.0 (1:110m and 1:50m physical vectors), which is in the public"
  echo "domain (https://www.naturalearthdata.com/about/terms-of-use/), as redistributed in the"
  echo "npm package world-atlas $version under this licence:"
  echo
  cat "$scratch/package/LICENSE"
} >"$out/LICENSE.txt"

if [[ ${1:-} == --check ]]; then
  status=0
  for name in land-110m.bin land-50m.bin LICENSE.txt; do
    if ! cmp -s "$out/$name" "$root/assets/land/$name"; then
      echo "differs from the script's output: assets/land/$name" >&2
      status=1
    fi
  done
  exit "$status"
fi
