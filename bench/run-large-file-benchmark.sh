#!/usr/bin/env bash
# Large-file benchmark: one conversion beside writing its target's bytes alone, on a memory file
# system, so that no disk's write-back hides the engine.
#
#   bench/run-large-file-benchmark.sh [--size SIZE] [--runs N] [--build DIR] [--work DIR]
#
# For each layout it generates a source of SIZE bytes (default 200M; K, M, G suffixes) into the
# work folder (default /dev/shm, a tmpfs) and converts it once to learn the target's size. Then,
# in alternating turns (default 7), it times
#   - dd:      dd if=/dev/zero bs=1M of as many MiB as the target holds, to the same folder;
#   - convert: sondrix-convert -y -q SOURCE TARGET;
# the layouts taking turns too, and the file of the case before deleted before every case. It
# prints the medians of the elapsed and of the processor time, the ratio of the conversion to dd
# (the goal: at most 1.3), and the conversion's peak resident memory.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
size=200M
runs=7
build=$repo/build-perf
workParent=/dev/shm
[ -d "$workParent" ] || workParent=${TMPDIR:-/tmp}

# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    *) bench_common_option "$@"; shift "$taken" ;;
  esac
done

bench_require /usr/bin/time

bench_build_programs "$build"

bench_work_folder large

layouts=(511 31)
declare -A targetMiB
for layout in "${layouts[@]}"; do
  "$gensource" --layout="$layout" --size="$size" --seed=7 "$work/src$layout.dat"
  "$convert" -y -q "$work/src$layout.dat" "$work/out.txt"
  targetMiB[$layout]=$((($(stat -c %s "$work/out.txt") + 1048575) / 1048576))
  rm -f "$work/out.txt"
done

now() { date +%s%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

declare -A times cpus rss
timeCase() {
  local name=$1 start status=0 seconds kib user system
  shift
  rm -f "$work/out.txt"
  start=$(now)
  /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" >/dev/null 2>"$work/err" || status=$?
  seconds=$(since "$start")
  if [ "$status" -ne 0 ]; then
    echo "run-large-file-benchmark.sh: $name failed (exit $status):" >&2
    head -n 5 "$work/err" >&2
    exit 1
  fi
  times[$name]="${times[$name]:-} $seconds"
  read -r kib user system < <(tail -n 1 "$work/rss")
  cpus[$name]="${cpus[$name]:-} $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')"
  if [ "${rss[$name]:-0}" -lt "$kib" ]; then rss[$name]=$kib; fi
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Machine: $(nproc) processors for this process, $cpu; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Work folder: $work on $(df -T "$work" | awk 'NR == 2 { print $2 }'); build $buildType"
for layout in "${layouts[@]}"; do
  echo "layout $layout: source $(stat -c %s "$work/src$layout.dat") bytes, target ${targetMiB[$layout]} MiB"
done
echo "$runs turns, medians"
echo

for ((turn = 1; turn <= runs; turn++)); do
  for layout in "${layouts[@]}"; do
    # Which goes first alternates from turn to turn.
    if ((turn % 2)); then
      timeCase "dd$layout" dd if=/dev/zero of="$work/out.txt" bs=1M count="${targetMiB[$layout]}" status=none
      timeCase "convert$layout" "$convert" -y -q "$work/src$layout.dat" "$work/out.txt"
    else
      timeCase "convert$layout" "$convert" -y -q "$work/src$layout.dat" "$work/out.txt"
      timeCase "dd$layout" dd if=/dev/zero of="$work/out.txt" bs=1M count="${targetMiB[$layout]}" status=none
    fi
  done
done
rm -f "$work/out.txt"

printf '%-10s %9s %8s %9s %10s  %s\n' case "median s" "x dd" "cpu s" "peak RSS" "all turns (s)"
for layout in "${layouts[@]}"; do
  # shellcheck disable=SC2086 # the lists of times are meant to split
  floor=$(median ${times[dd$layout]})
  for name in "dd$layout" "convert$layout"; do
    # shellcheck disable=SC2086
    m=$(median ${times[$name]})
    # shellcheck disable=SC2086
    printf '%-10s %9s %8s %9s %6s MiB %s\n' "$name" "$m" "$(ratio "$m" "$floor")" \
      "$(median ${cpus[$name]})" "$(mib "${rss[$name]}")" "${times[$name]}"
  done
done
