#!/usr/bin/env bash
# Slow-reader benchmark: how much processor time a conversion spends while its writes wait for a
# reader that takes the target slowly, as a pipe into a slow network link or a rate limiter does.
#
#   bench/run-slow-reader-benchmark.sh [--size SIZE] [--rate MB/S] [--cpus LIST] [--runs N]
#                                      [--build DIR] [--work DIR]
#
# For each layout it generates a source of SIZE bytes (default 10M; K, M, G suffixes) and converts
# it into standard output, a pipe whose reader takes RATE megabytes a second (default 1). The
# conversion runs on the processors LIST (taskset -c; default: the first three this process may
# use, where the walk takes two threads besides the writer's). It prints for each run the
# elapsed time, the conversion's processor time (user + system) and their ratio: with the writes
# held up, that is the time its threads spend waiting, which should stay near the conversion's
# own work (the same source into a file, printed beside it).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
size=10M
rate=1
cpus=
runs=1
build=$repo/build-perf
workParent=/dev/shm
[ -d "$workParent" ] || workParent=${TMPDIR:-/tmp}

# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    *) bench_common_option "$@"; shift "$taken" ;;
  esac
done

bench_require /usr/bin/time taskset python3
if [ -z "$cpus" ]; then
  cpus=$(taskset -cp $$ | sed 's/.*: //' | awk -F, '{
    n = 0
    for (i = 1; i <= NF && n < 3; ++i) {
      split($i, r, "-"); last = r[2] == "" ? r[1] : r[2]
      for (c = r[1]; c <= last && n < 3; ++c) { list = list (n ? "," : "") c; ++n }
    }
    print list }')
fi

bench_build_programs "$build"

bench_work_folder slowreader

# Reads standard input in blocks of 64 KiB, sleeping so as to stay at RATE MB/s.
cat >"$work/reader.py" <<'EOF'
import os, sys, time
rate = float(sys.argv[1]) * 1e6
start = time.monotonic()
got = 0
while True:
    block = os.read(0, 65536)
    if not block:
        break
    got += len(block)
    ahead = got / rate - (time.monotonic() - start)
    if ahead > 0:
        time.sleep(ahead)
EOF

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Machine: $cpu; processors $cpus; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Build $buildType ($build); reader at $rate MB/s"
printf '%-7s %-6s %9s %9s %10s\n' layout into "elapsed s" "cpu s" "cpu/elapsed"
for layout in 511 31; do
  "$gensource" --layout="$layout" --size="$size" --seed=7 "$work/src$layout.dat"
  for ((turn = 1; turn <= runs; turn++)); do
    /usr/bin/time -f '%e %U %S' -o "$work/file" \
      taskset -c "$cpus" "$convert" -y -q "$work/src$layout.dat" "$work/out.txt"
    /usr/bin/time -f '%e %U %S' -o "$work/pipe" \
      taskset -c "$cpus" "$convert" -y -q "$work/src$layout.dat" /dev/stdout |
      python3 "$work/reader.py" "$rate"
    rm -f "$work/out.txt"
    for into in file pipe; do
      tail -n 1 "$work/$into" | awk -v l="$layout" -v i="$into" '{
        c = $2 + $3; share = $1 > 0 ? 100 * c / $1 : 0
        printf "%-7s %-6s %9.2f %9.3f %9.2f %%\n", l, i, $1, c, share }'
    done
  done
done
