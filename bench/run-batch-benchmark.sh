#!/usr/bin/env bash
# Batch benchmark: what a file costs beyond its bytes. sondrix-convert on many small generated
# sources, beside the same bytes converted as one file.
#
#   bench/run-batch-benchmark.sh [--files N] [--runs N] [--build DIR] [--work DIR]
#
# Generates N (default 2000) layout-511 sources of 4 to 80 KiB each (sondrix-gensource, seeds
# 1..N, sizes from a fixed pseudo-random sequence) into a tree of 20 folders under the work
# folder (default /dev/shm, a tmpfs, so that the disk does not decide), and their concatenation
# as one file. Then, in alternating turns (default 7), it times
#   - one:  sondrix-convert -y -q ALL.dat ALL.txt           (the same bytes as one file)
#   - j1:   sondrix-convert -y -q -j 1 -r -d OUT SRC         (the batch, one file at a time)
#   - j2:   sondrix-convert -y -q -j 2 -r -d OUT SRC         (two files at once)
#   - glob: sondrix-convert -y -q -j 1 -d OUT SRC/*/*.dat    (the batch named file by file)
#   - jn:   sondrix-convert -y -q -r -d OUT SRC              (a file for each processor)
# and prints the medians of the elapsed and of the processor time (user + system), the ratios of
# the elapsed medians to "one", and the peak resident memory of each (the largest over the
# turns). On a machine shared with other work the processor time is the steadier figure. The
# goals: j1 at most 1.5 and j2 at most 1.0 times "one", j2 under 32 MiB. The outputs are deleted
# before every turn; nothing is synced (tmpfs).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
files=2000
runs=7
build=$repo/build-perf
workParent=/dev/shm
[ -d "$workParent" ] || workParent=${TMPDIR:-/tmp}

# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

while [ $# -gt 0 ]; do
  case $1 in
    --files) files=$2; shift 2 ;;
    *) bench_common_option "$@"; shift "$taken" ;;
  esac
done

bench_require /usr/bin/time

bench_build_programs "$build"

bench_work_folder batch

# --- Sources -----------------------------------------------------------------------------------
src=$work/src
mkdir -p "$src"
seed=12345
for ((i = 1; i <= files; i++)); do
  # A linear congruential sequence: the same sizes on every machine.
  seed=$(((seed * 1103515245 + 12345) % 2147483648))
  kib=$((4 + seed % 77))
  folder=$src/f$((i % 20))
  mkdir -p "$folder"
  "$gensource" --size="${kib}K" --seed="$i" "$folder/s$i.dat"
done
find "$src" -name '*.dat' -print0 | sort -z | xargs -0 cat >"$work/all.dat"
bytes=$(stat -c %s "$work/all.dat")

now() { date +%s%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# Runs one case; appends its seconds to times_CASE and keeps its largest peak RSS in rss_CASE.
declare -A times cpus rss
timeCase() {
  local name=$1 start status=0
  shift
  rm -rf "$work/out" "$work/all.txt"
  mkdir -p "$work/out"
  start=$(now)
  /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" >/dev/null 2>"$work/err" || status=$?
  local seconds
  seconds=$(since "$start")
  if [ "$status" -ne 0 ]; then
    echo "run-batch-benchmark.sh: $name failed (exit $status):" >&2
    head -n 5 "$work/err" >&2
    exit 1
  fi
  times[$name]="${times[$name]:-} $seconds"
  local kib user system
  read -r kib user system < <(tail -n 1 "$work/rss")
  cpus[$name]="${cpus[$name]:-} $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')"
  if [ "${rss[$name]:-0}" -lt "$kib" ]; then rss[$name]=$kib; fi
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Machine: $(nproc) processors for this process, $cpu; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Work folder: $work on $(df -T "$work" | awk 'NR == 2 { print $2 }'); build $buildType"
echo "$files sources, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB; $runs turns, medians"
echo

globbed=("$src"/*/*.dat)
for ((turn = 1; turn <= runs; turn++)); do
  timeCase one "$convert" -y -q "$work/all.dat" "$work/all.txt"
  timeCase j1 "$convert" -y -q -j 1 -r -d "$work/out" "$src"
  timeCase j2 "$convert" -y -q -j 2 -r -d "$work/out" "$src"
  timeCase glob "$convert" -y -q -j 1 -d "$work/out" "${globbed[@]}"
  timeCase jn "$convert" -y -q -r -d "$work/out" "$src"
done

# shellcheck disable=SC2086 # the lists of times are meant to split
oneMedian=$(median ${times[one]})
printf '%-5s %9s %9s %9s %10s  %s\n' case "median s" "x one" "cpu s" "peak RSS" "all turns (s)"
for name in one j1 j2 glob jn; do
  # shellcheck disable=SC2086
  m=$(median ${times[$name]})
  # shellcheck disable=SC2086
  printf '%-5s %9s %9s %9s %6s MiB %s\n' "$name" "$m" "$(ratio "$m" "$oneMedian")" \
    "$(median ${cpus[$name]})" "$(mib "${rss[$name]}")" "${times[$name]}"
done
