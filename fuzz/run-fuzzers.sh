#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for the given number
# of seconds, starting from its committed corpus and every input that ever failed. New inputs go
# to a temporary folder, so the committed corpus stays small. Fails when any target crashes,
# leaks, trips a sanitizer or breaks an invariant; the input is then kept under
# build-fuzz/artifacts/<target>/ (add it to fuzz/regressions/<target>/ once fixed).
#   bash fuzz/run-fuzzers.sh [seconds-per-target]
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SONDRIX_FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=(fuzz_source_text fuzz_parse_integer fuzz_parse_real fuzz_conversion_511 fuzz_conversion_31
         fuzz_checker fuzz_fast_path fuzz_huffman_deflate)

install_missing() {
  local missing=()
  for p in cmake ninja-build clang-14 libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_missing

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDRIX_FUZZ=ON -DSONDRIX_WERROR="$werror" \
  -DSONDRIX_BUILD_APP=OFF -DSONDRIX_BUILD_TESTS=OFF -DSONDRIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target sondrix_fuzzers -j "$(nproc)"

failed=()
for target in "${targets[@]}"; do
  corpus=$root/fuzz/corpus/$target
  regressions=$root/fuzz/regressions/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$artifacts"
  inputs=("$corpus")
  [ -d "$regressions" ] && inputs+=("$regressions")
  work=$(mktemp -d)
  echo "== $target: ${seconds}s"
  # The first folder receives new inputs; the committed ones are only read.
  if "$build/fuzz/$target" "$work" "${inputs[@]}" \
       -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" >"$build/$target.log" 2>&1; then
    grep -E "^(stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)" \
      "$build/$target.log" || true
    grep -E "^#[0-9]+.*(DONE|INITED)" "$build/$target.log" | tail -n 2 || true
  else
    failed+=("$target")
    tail -n 60 "$build/$target.log"
  fi
  rm -rf "$work"
done

echo "Fuzzing ran ${seconds}s per target."
echo "Fuzzing finished: ${#targets[@]} targets run, ${#failed[@]} with a failure"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failing targets: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
