#!/usr/bin/env bash
# The NetCDF output beside the ODV sheet: sondrix-convert to both formats on the same generated
# sources, side by side.
#
#   bench/run-netcdf-benchmark.sh [--size SIZE] [--runs N] [--cpus LIST] [--build DIR] [--work DIR]
#
# For each layout it generates a source of SIZE bytes (default 1G; K, M, G suffixes) whose fields
# are all whole (--whole-fields: a NetCDF target takes only numbers), then N times (default 5)
# converts it to the sheet and to NetCDF in turn, the order alternating from turn to turn, each
# run on the processors LIST (default: the first two this process may use, as `taskset -c`
# takes them; the slowest machine has two cores). It prints per layout the medians of both
# formats' times, user CPU and peak RSS, and the ratio NetCDF / sheet of the medians; then the
# peak RSS of both on a 1 MiB source of each layout, for the flatness of memory in the source's
# size. Before every run the outputs of the one before are deleted and the page cache synced.
# The build is Release, configured in DIR (default: build-perf at the root of the repository).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
size=1G
runs=5
cpus=
build=$repo/build-perf
workParent=${TMPDIR:-/tmp}

# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    *) bench_common_option "$@"; shift "$taken" ;;
  esac
done

bench_require /usr/bin/time taskset
if [ -z "$cpus" ]; then
  cpus=$(taskset -cp $$ | sed 's/.*: //' | awk -F, '{
    n = 0
    for (i = 1; i <= NF && n < 2; ++i) {
      split($i, r, "-"); last = r[2] == "" ? r[1] : r[2]
      for (c = r[1]; c <= last && n < 2; ++c) { list = list (n ? "," : "") c; ++n }
    }
    print list }')
fi

bench_build_programs "$build"

bench_work_folder ncbench

now() { date +%s%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# Converts SOURCE to FORMAT on the chosen processors; sets seconds, user and rss (KiB).
convertOnce() {
  local source=$1 format=$2 target start status=0
  target=$work/target.$format
  rm -f "$work"/target.*
  sync
  start=$(now)
  /usr/bin/time -f '%M %U' -o "$work/time" taskset -c "$cpus" "$convert" -y -q --to="$format" \
    "$source" "$target" >/dev/null 2>"$work/convert.err" || status=$?
  seconds=$(since "$start")
  if [ "$status" -ne 0 ]; then
    echo "run-netcdf-benchmark.sh: sondrix-convert --to=$format failed on $source (exit $status):" >&2
    cat "$work/convert.err" >&2
    exit 1
  fi
  read -r rss user < <(tail -n 1 "$work/time")
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Machine: $(nproc) cores, $cpu; runs on processors $cpus"
echo "Load average at start: $(cut -d' ' -f1-3 /proc/loadavg); source size $size, $runs turns, medians"
echo
printf '%-7s %9s %9s %9s %9s %9s %9s %7s\n' layout "sheet s" "nc s" "sheet cpu" "nc cpu" \
  "sheet RSS" "nc RSS" "nc/sheet"
for layout in 511 31; do
  source=$work/source-$layout.dat
  "$gensource" --layout="$layout" --size="$size" --whole-fields "$source"
  declare -a sheetTimes=() ncTimes=() sheetUser=() ncUser=() sheetRss=() ncRss=()
  for ((turn = 0; turn < runs; ++turn)); do
    if ((turn % 2 == 0)); then order="odv netcdf"; else order="netcdf odv"; fi
    for format in $order; do
      convertOnce "$source" "$format"
      if [ "$format" = odv ]; then
        sheetTimes+=("$seconds"); sheetUser+=("$user"); sheetRss+=("$rss")
      else
        ncTimes+=("$seconds"); ncUser+=("$user"); ncRss+=("$rss")
      fi
    done
  done
  sheet=$(median "${sheetTimes[@]}")
  nc=$(median "${ncTimes[@]}")
  printf '%-7s %9s %9s %9s %9s %8sM %8sM %7s\n' "$layout" "$sheet" "$nc" \
    "$(median "${sheetUser[@]}")" "$(median "${ncUser[@]}")" "$(mib "$(median "${sheetRss[@]}")")" \
    "$(mib "$(median "${ncRss[@]}")")" "$(ratio "$nc" "$sheet")"
  rm -f "$source"
done

echo
echo "Peak RSS on 1 MiB sources:"
for layout in 511 31; do
  source=$work/small-$layout.dat
  "$gensource" --layout="$layout" --size=1M --whole-fields "$source"
  convertOnce "$source" odv
  sheetSmall=$rss
  convertOnce "$source" netcdf
  printf '  layout %-4s sheet %6sM   NetCDF %6sM\n' "$layout" "$(mib "$sheetSmall")" "$(mib "$rss")"
done
