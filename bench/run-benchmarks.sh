#!/usr/bin/env bash
# Whole-program benchmark: sondrix-convert on generated sources, beside the I/O floor of the same
# machine.
#
#   bench/run-benchmarks.sh [--size SIZE] [--runs N] [--build DIR] [--work DIR] [--no-linear]
#
# For each layout it generates a source of SIZE bytes (default 1G; K, M, G suffixes) and then, N
# times (default 3), times
#   - the I/O floor: the source read twice (wc -l, twice) and as many bytes as the target holds
#     written with dd bs=1M;
#   - the conversion: sondrix-convert -y SOURCE TARGET, with its peak resident memory.
# It prints the medians: conversion and floor time, the conversion's user CPU time (the engine's
# own work), source and target MB/s, the ratio of conversion time to floor time, and the peak
# RSS. It also times the count pass alone (sondrix-countpass) against wc -l on the same source,
# N times each, taking turns. Then it converts a 1 MiB source of each layout (peak RSS beside the large one) and the
# linear-time cases: a 100 MB line against a 10 MB one, and 10 million data records of one
# station against 1 million; a time ratio near 10 means linear.
#
# Before every timed step the outputs of the previous one are deleted and the page cache is
# synced, so that no step pays for the write-back of another. The page cache is not dropped: the
# floor and the conversion read the source from it alike, as far as it holds it. Generated files live in a temporary folder under
# /tmp (or --work) and are deleted at the end. The build is Release, configured in DIR
# (default: build-perf at the root of the repository) if needed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
size=1G
runs=3
build=$repo/build-perf
workParent=${TMPDIR:-/tmp}
linear=1

# The comment block above, without its comment marks.
# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --no-linear) linear=0; shift ;;
    *) bench_common_option "$@"; shift "$taken" ;;
  esac
done

bench_require /usr/bin/time

# --- Build -------------------------------------------------------------------------------------
bench_build_programs "$build" sondrix-countpass
countpass=$build/bench/sondrix-countpass
# The flags the engine was really compiled with (the project may override the cache's).
releaseFlags=$(grep -o '"command": "[^"]*SourceText.cpp' "$build/compile_commands.json" | head -n 1 |
  grep -oE ' -(O[0-9s]|DNDEBUG)' | tr -d '\n' | sed 's/^ //')

bench_work_folder bench

# --- Helpers -----------------------------------------------------------------------------------
now() { date +%s%N; }

# Seconds since a start taken with now().
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

fileBytes() { stat -c %s "$1"; }

# Converts; sets convertSeconds, convertUser (user CPU seconds) and convertRss (peak KiB).
timeConversion() {
  local source=$1 target=$2 layout=$3 start status
  rm -f "$target"
  sync
  start=$(now)
  status=0
  /usr/bin/time -f '%M %U' -o "$work/rss" "$convert" -y -q -l "$layout" "$source" "$target" \
    >/dev/null 2>"$work/convert.err" || status=$?
  convertSeconds=$(since "$start")
  if [ "$status" -ne 0 ]; then
    echo "run-benchmarks.sh: sondrix-convert failed on $source (exit $status):" >&2
    cat "$work/convert.err" >&2
    exit 1
  fi
  read -r convertRss convertUser < <(tail -n 1 "$work/rss")
}

# The I/O floor: the source read twice, then as many bytes as the target holds written; sets
# floorSeconds.
timeFloor() {
  local source=$1 targetBytes=$2 start
  rm -f "$work/floor"
  sync
  start=$(now)
  wc -l "$source" >/dev/null
  wc -l "$source" >/dev/null
  dd if=/dev/zero of="$work/floor" bs=1M count=$(((targetBytes + 1048575) / 1048576)) \
    status=none
  floorSeconds=$(since "$start")
  rm -f "$work/floor"
}

# Seconds of one run of a command, its output dropped.
timeCommand() {
  local start
  start=$(now)
  "$@" >/dev/null
  since "$start"
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
# a / b; "-" when b rounds to 0, as the user time of a run of a few milliseconds does.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
rate() { awk -v bytes="$1" -v s="$2" 'BEGIN { printf "%.0f", bytes / 1e6 / s }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# --- Machine -----------------------------------------------------------------------------------
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Machine: $(nproc) cores, $cpu," \
  "$(awk '/MemTotal/ { printf "%.0f GiB RAM", $2 / 1048576 }' /proc/meminfo)"
echo "Work folder: $work on $(df -T "$work" | awk 'NR == 2 { print $2 " (" $1 ")" }')"
echo "Build: $build ($buildType: $releaseFlags); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Source size $size, $runs runs each, medians"
echo

# --- Large sources against the floor ---------------------------------------------------------
printf '%-7s %10s %10s %10s %7s %9s %6s %11s %11s %9s  %s\n' layout "source MB" "target MB" \
  "convert s" "user s" "floor s" ratio "source MB/s" "target MB/s" "peak RSS" processor
declare -A bigRss countLines
for layout in 511 31; do
  # Layout 511 with CR LF line ends, layout 31 with LF: both kinds are measured.
  ends=crlf
  [ "$layout" = 31 ] && ends=lf
  source=$work/source$layout.dat
  target=$work/target$layout.txt
  "$gensource" --layout="$layout" --size="$size" --line-ends="$ends" "$source"
  sourceBytes=$(fileBytes "$source")
  convertTimes=() userTimes=() floorTimes=() rssValues=()
  # One conversion first: it tells the target size and warms the page cache for both.
  timeConversion "$source" "$target" "$layout"
  targetBytes=$(fileBytes "$target")
  for _ in $(seq "$runs"); do
    timeFloor "$source" "$targetBytes"
    floorTimes+=("$floorSeconds")
    timeConversion "$source" "$target" "$layout"
    convertTimes+=("$convertSeconds")
    userTimes+=("$convertUser")
    rssValues+=("$convertRss")
  done
  rm -f "$target"
  convertTime=$(median "${convertTimes[@]}")
  floorTime=$(median "${floorTimes[@]}")
  peak=$(printf '%s\n' "${rssValues[@]}" | sort -g | tail -n 1)
  bigRss[$layout]=$peak
  printf '%-7s %10s %10s %10s %7s %9s %6s %11s %11s %5s MiB  %s\n' "$layout" \
    "$(mb "$sourceBytes")" "$(mb "$targetBytes")" "$convertTime" "$(median "${userTimes[@]}")" \
    "$floorTime" "$(ratio "$convertTime" "$floorTime")" \
    "$(rate "$sourceBytes" "$convertTime")" "$(rate "$targetBytes" "$convertTime")" \
    "$(mib "$peak")" "$cpu"
  echo "        runs: convert ${convertTimes[*]} s; floor ${floorTimes[*]} s"

  # The count pass alone against wc -l, both reading the source from the page cache.
  countTimes=() wcTimes=()
  for _ in $(seq "$runs"); do
    wcTimes+=("$(timeCommand wc -l "$source")")
    countTimes+=("$(timeCommand "$countpass" "$source")")
  done
  countTime=$(median "${countTimes[@]}")
  wcTime=$(median "${wcTimes[@]}")
  countLines[$layout]=$(printf '%-7s count pass %6.3f s (%5s MB/s), wc -l %6.3f s (%5s MB/s): %s of wc -l; %s' \
    "$layout" "$countTime" "$(rate "$sourceBytes" "$countTime")" "$wcTime" \
    "$(rate "$sourceBytes" "$wcTime")" "$(ratio "$wcTime" "$countTime")" "$cpu")
  rm -f "$source"
done
echo
echo "Count pass against wc -l on the same source, medians of $runs (throughput ratio):"
for layout in 511 31; do
  echo "${countLines[$layout]}"
done
echo

# --- Memory on a small source ------------------------------------------------------------------
for layout in 511 31; do
  source=$work/small$layout.dat
  "$gensource" --layout="$layout" --size=1M "$source"
  timeConversion "$source" "$work/small.txt" "$layout"
  difference=$((bigRss[$layout] - convertRss))
  echo "Layout $layout: peak RSS $(mib "$convertRss") MiB for a 1 MiB source," \
    "$(mib "${bigRss[$layout]}") MiB for the $size source (difference $(mib "${difference#-}") MiB);" \
    "$cpu"
  rm -f "$source" "$work/small.txt"
done

[ "$linear" = 1 ] || exit 0

# --- Linear time -------------------------------------------------------------------------------
echo
echo "Linear time: each larger case is 10 times the smaller; a time ratio near 10 is linear,"
echo "a quadratic step would show near 100. User CPU time is the engine's own; the elapsed time"
echo "also holds the kernel's page-cache work, which grows faster once source and target no longer"
echo "fit the cache."
linearCase() {
  local name=$1 layout=$2 smallArgs=$3 largeArgs=$4 times=() args
  for args in "$smallArgs" "$largeArgs"; do
    # shellcheck disable=SC2086
    "$gensource" --layout="$layout" $args "$work/linear.dat"
    local runTimes=() cpuTimes=()
    for _ in $(seq "$runs"); do
      timeConversion "$work/linear.dat" "$work/linear.txt" "$layout"
      runTimes+=("$convertSeconds")
      cpuTimes+=("$convertUser")
    done
    times+=("$(median "${runTimes[@]}") $(median "${cpuTimes[@]}") $(mb "$(fileBytes "$work/linear.dat")") $(mib "$convertRss")")
    rm -f "$work/linear.dat" "$work/linear.txt"
  done
  read -r smallTime smallCpu smallMb smallRss <<<"${times[0]}"
  read -r largeTime largeCpu largeMb largeRss <<<"${times[1]}"
  printf '  %-34s %6s MB: %6.3f s, user %5.2f s, %5s MiB -> %6s MB: %6.3f s, user %5.2f s, %5s MiB;' \
    "$name" "$smallMb" "$smallTime" "$smallCpu" "$smallRss" "$largeMb" "$largeTime" "$largeCpu" \
    "$largeRss"
  printf ' ratio %s (user %s); %s\n' "$(ratio "$largeTime" "$smallTime")" \
    "$(ratio "$largeCpu" "$smallCpu")" "$cpu"
}
linearCase "layout 511, one long data record" 511 "--long-line=10000000" "--long-line=100000000"
linearCase "layout 31, one long data record" 31 "--long-line=10000000" "--long-line=100000000"
linearCase "layout 511, one station's records" 511 "--records=1000000" "--records=10000000"
linearCase "layout 31, one station's records" 31 "--records=1000000" "--records=10000000"
