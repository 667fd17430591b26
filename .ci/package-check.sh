#!/usr/bin/env bash
# CI: builds the Debian packages (the programs' and the Python module's), checks them with
# lintian and the desktop and AppStream validators, installs them from the files with apt, uses
# what they installed, and purges them again, checking that nothing of them is left. Leaves the
# packages purged whatever happens.
#   bash .ci/package-check.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
app_id=org.sondrix.Sondrix

fail() {
  echo "package check: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
cleanup() {
  for package in python3-sondrix sondrix; do
    if dpkg -s "$package" >/dev/null 2>&1; then
      DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$package" >/dev/null || true
    fi
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

bash tools/setup.sh package | tee "$scratch/package.log"
deb=$(grep '/sondrix_[^/]*\.deb$' "$scratch/package.log" | tail -n 1)
[ -f "$deb" ] || fail "tools/setup.sh package printed no path of the sondrix package"
python_deb=$(grep '/python3-sondrix_[^/]*\.deb$' "$scratch/package.log" | tail -n 1)
[ -f "$python_deb" ] || fail "tools/setup.sh package printed no path of the python3-sondrix package"
echo "== $deb"
echo "== $python_deb"

# One version everywhere: package, file name, metainfo, change log (the programs are checked
# once installed).
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "sondrix_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file $(basename "$deb") does not carry version $version"
[ "$(dpkg-deb -f "$python_deb" Version)" = "$version" ] ||
  fail "python3-sondrix has version $(dpkg-deb -f "$python_deb" Version), sondrix $version"
[ "$(basename "$python_deb")" = "python3-sondrix_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file $(basename "$python_deb") does not carry version $version"
metainfo_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
  "packaging/$app_id.metainfo.xml" | head -n 1)
changelog_version=$(sed -n 's/^## \[\([0-9][^]]*\)\].*/\1/p' CHANGELOG.md | head -n 1)
[ "$metainfo_version" = "$version" ] || fail "newest metainfo release $metainfo_version, package $version"
[ "$changelog_version" = "$version" ] || fail "newest CHANGELOG.md release $changelog_version, package $version"
echo "version $version: package, file name, metainfo and CHANGELOG.md agree"

echo "== lintian"
lintian --tag-display-limit 0 --display-info "$deb" "$python_deb" >"$scratch/lintian.txt" 2>&1 ||
  true
grep -v -e '^running with root privileges' "$scratch/lintian.txt" || true
! grep -q '^E: ' "$scratch/lintian.txt" || fail "lintian reports errors"

echo "== validators, on the files in the package"
dpkg-deb -x "$deb" "$scratch/root"
desktop="$scratch/root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/$app_id.metainfo.xml"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$scratch/root/usr/share/icons/hicolor/32x32/apps/$icon.png" ] ||
  fail "the desktop entry's icon $icon has no 32x32 picture"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$scratch/root/usr/bin/$exec_name" ] || fail "the desktop entry runs $exec_name, not in the package"
echo "desktop entry and metainfo valid; icon $icon and command $exec_name are in the package"

echo "== what a clean system would install with it"
# apt's resolution against an empty package database: everything the package could pull in on a
# bare system, recommended packages included.
: >"$scratch/empty-status"
closure() {
  apt-get -s -q -o Dir::State::status="$scratch/empty-status" install "$deb" "$python_deb" \
    >"$scratch/closure.txt"
}
# The resolution needs the package lists, which a machine that installed nothing yet lacks.
closure || { apt-get update -q >/dev/null && closure; }
awk '/^Inst /{print $2}' "$scratch/closure.txt" >"$scratch/closure-names.txt"
if grep -E -e '-dev$' -e '^(gcc|g\+\+|cpp|clang|binutils|make|cmake)(-[0-9.]+)?$' \
  -e '^build-essential$' "$scratch/closure-names.txt"; then
  fail "installing the packages would pull in the development packages above"
fi
echo "$(wc -l <"$scratch/closure-names.txt") packages on a bare system, none for development"

echo "== install"
# Slim container images exclude manual pages and documents from every package; the package's own
# are let in, as they are on a normal system.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  -o DPkg::Options::=--path-include=/usr/share/man/man1/sondrix* \
  -o DPkg::Options::=--path-include=/usr/share/doc/sondrix/* \
  -o DPkg::Options::=--path-include=/usr/share/doc/python3-sondrix/* "$deb" "$python_deb"

[ "$(command -v sondrix-convert)" = /usr/bin/sondrix-convert ] || fail "sondrix-convert is not on PATH"
[ "$(command -v sondrix)" = /usr/bin/sondrix ] || fail "sondrix is not on PATH"
[ "$(sondrix-convert --version)" = "sondrix-convert $version" ] || fail "sondrix-convert --version"
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
[ "$("${headless[@]}" sondrix --version)" = "sondrix $version" ] || fail "sondrix --version"
"${headless[@]}" sondrix --help | grep -q '^Usage: sondrix' || fail "sondrix --help"
echo "both programs on PATH print version $version, without a display"

for page in sondrix sondrix-convert; do
  [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page"
done
echo "man -w finds both manual pages"

for source in examples/*.dat; do
  expected=${source%.dat}.txt
  sondrix-convert -q -y --decimal-separator=. "$source" "$scratch/converted.txt" ||
    fail "sondrix-convert $source failed"
  if [ -f "$expected" ]; then
    cmp "$scratch/converted.txt" "$expected" || fail "$source: not the bytes of $expected"
    echo "$source: converted to the bytes of $expected"
  else
    echo "$source: converted (no expected output kept)"
  fi
done

# NetCDF from the installed program: the package brings the library it needs.
sondrix-convert -q -y examples/cruise-0042.dat "$scratch/converted.nc" ||
  fail "sondrix-convert to NetCDF failed"
if command -v ncdump >/dev/null; then
  # Read whole first: grep -q would end the pipe early, and pipefail take ncdump's SIGPIPE.
  header=$(ncdump -h "$scratch/converted.nc")
  grep -q 'featureType = "profile"' <<<"$header" || fail "the NetCDF target is no CF profile file"
fi
echo "examples/cruise-0042.dat: converted to NetCDF"

echo "== Python module"
# Debian's interpreter finds the module, and xarray its backend by the entry point alone, from a
# folder that holds no copy of either.
(
  cd "$scratch"
  env -u PYTHONPATH /usr/bin/python3 - "$root/examples/cruise-0042.dat" "$scratch/converted.nc" <<'EOF'
import sys
from importlib.metadata import entry_points

import xarray as xr

import sondrix

assert sondrix.__file__.startswith("/usr/lib/python3/dist-packages/sondrix/"), sondrix.__file__
names = [entry.name for entry in entry_points(group="xarray.backends")]
assert "sondrix" in names, names
ds = xr.open_dataset(sys.argv[1])
with xr.open_dataset(sys.argv[2]) as converted:
    for name in converted.variables:
        assert ds[name].equals(converted[name]), name
assert ds.sizes == {"profile": 3, "obs": 12}, ds.sizes
print(f"sondrix {sondrix.__version__}: {sys.argv[1]} opened as its NetCDF conversion")
EOF
) || fail "the installed Python module"
[ "$(/usr/bin/python3 -c 'import sondrix; print(sondrix.__version__)')" = "$version" ] ||
  fail "the Python module's version"

echo "== bash completion"
completion=/usr/share/bash-completion/completions/sondrix-convert
[ -f "$completion" ] || fail "$completion is missing"
mkdir -p "$scratch/tree/out"
touch "$scratch/tree/st.dat" "$scratch/tree/ST2.DAT" "$scratch/tree/notes.txt" "$scratch/tree/run.log"
# Each case: the command line up to the cursor, then the candidates expected, sorted.
cat >"$scratch/completion-cases.txt" <<'EOF'
sondrix-convert --lay|--layout=
sondrix-convert --layout |31 511 auto
sondrix-convert -l a|auto
sondrix-convert --layout=|31 511 auto
sondrix-convert |ST2.DAT out st.dat
sondrix-convert st.dat |notes.txt out
sondrix-convert -l 31 st.dat |notes.txt out
sondrix-convert -d |out
sondrix-convert --target-dir=|out
sondrix-convert -d out st.dat |ST2.DAT out st.dat
sondrix-convert --log |ST2.DAT notes.txt out run.log st.dat
EOF
(
  cd "$scratch/tree"
  # shellcheck disable=SC1091
  source /usr/share/bash-completion/bash_completion
  _completion_loader sondrix-convert
  # compopt works only inside a completion that bash itself started.
  # shellcheck disable=SC2317
  compopt() { :; }
  status=0
  while IFS='|' read -r line expected; do
    # Split as bash does for completion: at blanks, and around "=".
    read -r -a words <<<"${line//=/ = }"
    [[ $line == *[\ =] ]] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _sondrix_convert sondrix-convert "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
    if [ "$got" != "$expected" ]; then
      echo "completing '$line': got '$got', expected '$expected'" >&2
      status=1
    fi
  done <"$scratch/completion-cases.txt"
  exit "$status"
) || fail "bash completion"
echo "bash completion: $(wc -l <"$scratch/completion-cases.txt") cases as expected"

echo "== purge"
dpkg-query -L sondrix python3-sondrix >"$scratch/files.txt"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q python3-sondrix sondrix
for package in sondrix python3-sondrix; do
  ! dpkg -s "$package" >/dev/null 2>&1 || fail "$package is still known to dpkg after the purge"
done
left=()
while IFS= read -r path; do
  [ "$path" = "/." ] && continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A shared folder stays while another package's files are in it.
    if [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
      left+=("$path")
    fi
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <"$scratch/files.txt"
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
echo "purged: none of the $(wc -l <"$scratch/files.txt") paths of the packages is left"
