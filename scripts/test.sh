#!/usr/bin/env bash
# Builds and runs every test twice: an optimised build, and one under AddressSanitizer (with its
# leak checker) and UndefinedBehaviorSanitizer, where any report fails the run. Between the two
# it runs the lint checks (scripts/lint.sh: clang-tidy, and clang-format's check). Then runs each
# fuzz target for a fixed number of executions (scripts/fuzz.sh). Every build here
# treats compiler warnings as errors (ORV_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
ORV_WITH_APERTIUM=1 ORV_WITH_LINT=1 ORV_WITH_BROWSER=1 scripts/setup.sh
# The browser driver of the review's browser test (a ctest test, skipped without it).
[ -d tests/host/review/browser/node_modules/playwright-core ] || (cd tests/host/review/browser && npm install --no-package-lock) ||
  echo "warning: playwright-core could not be installed; the review's browser test will say skipped"
jobs=$(nproc)

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== optimised build =="
run_build build/release -DCMAKE_BUILD_TYPE=Release -DORV_BENCH=ON -DORV_WERROR=ON

echo "== lint =="
LINT_BUILD=build/release LINT_JOBS="$jobs" scripts/lint.sh

echo "== sanitizer build =="
# intercept_tls_get_addr=0: gcc 12's leak checker misreads the dynamic TLS blocks of glibc 2.36
# (a block at an address like 0x5e4) and its tracer crashes at exit, so a clean run of orvhtml
# ends with status 134; without the interception it scans the static TLS and the heap as before.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=ON -DORV_BENCH=OFF -DORV_WERROR=ON

echo "== fuzz targets (libFuzzer, briefly) =="
scripts/fuzz.sh
echo "All tests passed in both builds, the lint checks found nothing, and neither did the fuzz targets."
