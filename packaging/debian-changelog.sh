#!/bin/sh
# Writes the package's change log in Debian's form from CHANGELOG.md, which stays the one place
# where releases are recorded.
#   sh packaging/debian-changelog.sh CHANGELOG.md "NAME <ADDRESS>" OUTPUT.gz
set -eu
[ $# -eq 3 ] || { echo "usage: $0 CHANGELOG.md MAINTAINER OUTPUT.gz" >&2; exit 2; }
trap 'rm -f "$3.text" "$3.tmp"' EXIT

awk -v maintainer="$2" '
  function close_release() {
    if (open) printf "\n -- %s  %s\n", maintainer, stamp
    open = 0
  }
  /^## \[[0-9]/ {
    close_release()
    if (releases++) print ""
    version = $2
    gsub(/[][]/, "", version)
    if ($3 != "-" || $4 !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) {
      printf "%s:%d: a release heading needs its date: ## [VERSION] - YYYY-MM-DD\n",
             FILENAME, FNR > "/dev/stderr"
      failed = 1
      exit 1
    }
    command = "date -u -R -d " $4
    command | getline stamp
    close(command)
    printf "sondrix (%s) unstable; urgency=medium\n\n", version
    open = 1
    next
  }
  /^## / { close_release(); next }
  !open || /^[ \t]*$/ { next }
  /^- / { print "  * " substr($0, 3); next }
  /^[ \t]/ { sub(/^[ \t]+/, ""); print "    " $0; next }
  { print "  " $0 }
  END {
    if (failed) exit 1
    close_release()
    if (!releases) { print FILENAME ": no release heading" > "/dev/stderr"; exit 1 }
  }
' "$1" >"$3.text"
gzip -9nc "$3.text" >"$3.tmp"
mv "$3.tmp" "$3"
