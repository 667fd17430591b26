#!/usr/bin/env bash
# Builds every test suite with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/,
# and the engine's and command line's suites with ThreadSanitizer in build-tsan/, and runs them
# there. Any sanitizer report fails the test that triggered it, and so this script.
#   bash .ci/sanitize.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SONDRIX_ASAN_BUILD_DIR:-$root/build-asan}
jobs=$(nproc)

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

# Leaks are reported at exit and fail the process. The Qt tests run on the offscreen platform
# and need no leak suppression.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The C library's own locale names (see the file); tests that need more append theirs.
export LSAN_OPTIONS=suppressions=$root/tests/cli/glibc-locale.supp:
export QT_QPA_PLATFORM=offscreen

# The test lists are read from the executables at build time, so the options above apply there
# too.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DSONDRIX_SANITIZE=ON -DSONDRIX_WERROR="$werror" -DSONDRIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

cd "$build"
ctest --output-on-failure -j "$jobs"

# ThreadSanitizer, for the thread that writes the target's blocks: the engine's and the command
# line's tests (the window's tests would report Qt's own threads).
tsan_build=${SONDRIX_TSAN_BUILD_DIR:-$root/build-tsan}
cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSONDRIX_SANITIZE_THREAD=ON -DSONDRIX_WERROR="$werror" -DSONDRIX_BUILD_APP=OFF \
      -DSONDRIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan_build" -j "$jobs"
cd "$tsan_build"
TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs"
