#!/usr/bin/env bash
# The desktop's type for TGM-3M station files, as a file manager asks for it: the package's
# shared-mime-info file in a private data folder, then `xdg-mime query filetype` (through GIO)
# on station files of both layouts and on files that only look alike. Needs Debian's xdg-utils,
# shared-mime-info and libglib2.0-bin.
#   mime-type-test.sh PACKAGING_FOLDER
set -euo pipefail

packaging=$1
for tool in xdg-mime update-mime-database gio desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (apt-get install xdg-utils shared-mime-info libglib2.0-bin)"
    exit 77
  fi
done

scratch=$(mktemp -d /tmp/sondrix-mime.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data/mime/packages" "$scratch/files"
cp "$packaging/org.sondrix.Sondrix.mime.xml" "$scratch/data/mime/packages/"
update-mime-database "$scratch/data/mime" 2>/dev/null

type=text/x-tgm3m-station
grep -qx "MimeType=$type;" "$packaging/org.sondrix.Sondrix.desktop" ||
  { echo "FAIL: the desktop entry does not name $type"; exit 1; }
grep -q '^Exec=sondrix %F$' "$packaging/org.sondrix.Sondrix.desktop" ||
  { echo "FAIL: the desktop entry does not take several files (Exec=sondrix %F)"; exit 1; }

station511='10001511020042000120000100044200123450402153000004800   0990'
data511='10001512000000  1015231812300000000000000000000000000000000000'
station31='31     20123  045  0101012345670987654320040503003000001000001250'
data31='32  125 812318050'

failures=0
# name, contents (printf format), the type expected or "other" for any but the station type
check() {
  local name=$1 contents=$2 expected=$3
  printf "$contents" >"$scratch/files/$name"
  local found
  found=$(XDG_DATA_HOME="$scratch/data" XDG_CURRENT_DESKTOP=GNOME \
    xdg-mime query filetype "$scratch/files/$name")
  if [[ $expected == other ]]; then
    [[ $found != "$type" ]] && return 0
  else
    [[ $found == "$expected" ]] && return 0
  fi
  echo "FAIL: $name is $found, expected $expected"
  failures=$((failures + 1))
}

check layout511.dat "$station511\r\n$data511\r\n" "$type"
check LAYOUT511.DAT "$station511\r\n$data511\r\n" "$type"
check layout31.dat "$station31\r\n$data31\r\n" "$type"
# By the first line, not by the name.
check cruise-0042 "$station511\n$data511\n" "$type"
check cruise-31 "$station31\n$data31\n" "$type"
check station-without-levels.dat "$station511\r\n" "$type"
# Only looks alike: another .dat, a table starting with 31, type code 511 elsewhere.
check notes.dat 'hello\n' other
check numbers.dat '31,5,6\n7,8\n' other
check shifted.dat "0$station511\n" other
# A sheet named as one stays a sheet.
check sheet.txt "$station511\r\n$data511\r\n" text/plain

((failures == 0)) || exit 1
echo "mime type: every case as expected"
