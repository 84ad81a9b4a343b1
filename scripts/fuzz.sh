#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan, in build/fuzz) and runs each of them for a
# bounded time, in parallel where the machine has the cores. A crash, a sanitizer report, a broken
# promise or an input that runs longer than FUZZ_TIMEOUT seconds fails the run; the input is kept
# under build/fuzz/findings/. What the targets learn is kept in build/fuzz/corpus/ for the next run.
#
#   scripts/fuzz.sh                          a fixed number of executions per target, about a minute
#                                            each on two cores (as the test command runs it)
#   FUZZ_SECONDS=3600 scripts/fuzz.sh        a longer run: an hour per target
#   FUZZ_SECONDS=3600 FUZZ_FORKS=4 scripts/fuzz.sh   ... with 4 processes per target (libFuzzer's
#                                            fork mode, after one pass over the corpus; the same verdicts)
#   FUZZ_TARGETS="fuzz_translate" scripts/fuzz.sh    one target only
#   FUZZ_RUNS=10000000 FUZZ_BUILD=build/fuzz-long FUZZ_MAX_LEN=65536 scripts/fuzz.sh
#                                            a long run counted in executions, in a build of its own
#   build/fuzz/bin/fuzz_translate build/fuzz/findings/fuzz_translate-crash-...   replay a finding
#
# Settings: FUZZ_SECONDS (60), FUZZ_TIMEOUT (5), FUZZ_MAX_LEN (input size limit in bytes; by
# default 4096 for fuzz_page_io and fuzz_round_trip, 1024 for fuzz_text_ranges, 2048 for fuzz_translate, whose
# every input costs more), FUZZ_FORKS (1), FUZZ_TARGETS (all four), FUZZ_BUILD_JOBS (8).
# FUZZ_RUNS (stop after this many executions, or at FUZZ_SECONDS, whichever is first; when neither
# is given, each target's own count below, with FUZZ_SECONDS 600 as a bound only), FUZZ_BUILD
# (build/fuzz). FUZZ_SEED (1, 0 lets libFuzzer pick a seed).
#
# The test command's run is counted in executions, not seconds, with a fixed seed, from seeds of
# distinct sizes and an empty corpus: a slow machine explores as far as a fast one, where a run
# bounded in time reached further on a fast one and found there what a slow one never reached.
# (Runs still differ a little: coverage feedback follows where the heap puts things.)
set -euo pipefail
cd "$(dirname "$0")/.."

fixed_runs=""
[ -z "${FUZZ_SECONDS:-}" ] && [ -z "${FUZZ_RUNS:-}" ] && fixed_runs=yes
seconds=${FUZZ_SECONDS:-60}
[ -n "$fixed_runs" ] && seconds=600
timeout=${FUZZ_TIMEOUT:-5}
forks=${FUZZ_FORKS:-1}
seed=${FUZZ_SEED:-1}
targets=(${FUZZ_TARGETS:-fuzz_page_io fuzz_text_ranges fuzz_translate fuzz_round_trip})
build=${FUZZ_BUILD:-build/fuzz}

# Executions of the test command's run, per target: about a minute each on two cores.
target_runs() {
  case "$1" in
    fuzz_page_io) echo 30000 ;;
    fuzz_text_ranges) echo 3000 ;;
    fuzz_translate) echo 6000 ;;
    *) echo 8000 ;;
  esac
}

mkdir -p "$build/findings" "$build/logs"
# The build's output is kept in a log and shown only when the build fails.
if ! { CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON -DORV_BENCH=OFF -DORV_WERROR=ON &&
       cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-8}" --target "${targets[@]}"; } >"$build/logs/build.log" 2>&1; then
  cat "$build/logs/build.log"
  echo "fuzz targets: build failed"
  exit 1
fi

seeds="$build/tests/fuzz/seeds"
# Leaks are findings too; a UBSan report stops the run (the build does not let it recover).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"

run_target() {
  local target=$1
  local corpus="$build/corpus/$target"
  if [ -n "$fixed_runs" ]; then
    # What earlier runs learned would change what this one explores.
    corpus="$build/corpus-of-the-test-run/$target"
    rm -rf "$corpus"
  fi
  mkdir -p "$corpus"
  local max_len=${FUZZ_MAX_LEN:-}
  if [ -z "$max_len" ]; then
    case "$target" in
      fuzz_text_ranges) max_len=1024 ;;
      fuzz_translate) max_len=2048 ;;
      *) max_len=4096 ;;
    esac
  fi
  local runs_limit=()
  if [ -n "$fixed_runs" ]; then
    runs_limit=(-runs="$(target_runs "$target")")
  elif [ -n "${FUZZ_RUNS:-}" ]; then
    runs_limit=(-runs="$FUZZ_RUNS")
  fi
  local bin="$build/bin/$target" log="$build/logs/$target.log" rc=0
  rm -f "$build/logs/$target.exit"
  local options=(-dict=tests/fuzz/html.dict -timeout="$timeout" -max_len="$max_len" -rss_limit_mb=4096
                 -artifact_prefix="$build/findings/$target-")
  if [ "$forks" -gt 1 ]; then
    # Fork mode drops the inputs of the corpus that fail from its first merge without a word, and
    # by default it only counts timeouts and running out of memory: so the corpus is replayed
    # first in one process, and every kind of finding stops the jobs.
    "$bin" "$corpus" "$seeds" "${options[@]}" -runs=0 >"$log" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ]; then
      echo "fuzz.sh: the replay of the corpus failed; the fork mode did not start" >>"$log"
    else
      "$bin" "$corpus" "$seeds" "${options[@]}" -max_total_time="$seconds" -seed="$seed" -print_final_stats=1 "${runs_limit[@]}" \
        -fork="$forks" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 >>"$log" 2>&1 || rc=$?
    fi
  else
    "$bin" "$corpus" "$seeds" -dict=tests/fuzz/html.dict -max_total_time="$seconds" \
      -timeout="$timeout" -seed="$seed" -max_len="$max_len" -rss_limit_mb=4096 -print_final_stats=1 "${runs_limit[@]}" \
      -artifact_prefix="$build/findings/$target-" >"$log" 2>&1 || rc=$?
  fi
  echo "$rc" >"$build/logs/$target.exit"
  return "$rc"
}

# One target per core at most; each runs FUZZ_FORKS processes.
parallel=$(( $(nproc) / forks ))
[ "$parallel" -lt 1 ] && parallel=1
pids=()
status=0
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  exit_code=$(cat "$build/logs/$target.exit" 2>/dev/null || echo '?')
  # Runs: the final statistics of the process, or in fork mode the last count of the parent's
  # lines ("#N: cov: ..."), which covers all jobs (a job's own log, printed after a finding, counts
  # only that job).
  runs=$(awk -v forks="$forks" '
    /^stat::number_of_executed_units:/ { units += $2 }
    /^#[0-9]+/ { last = substr($1, 2) + 0 }
    /^#[0-9]+: cov:/ { parent = substr($1, 2) + 0 }
    END { print (forks > 1 ? parent + 0 : (units > 0 ? units : last + 0)) }' "$log" 2>/dev/null || echo '?')
  if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|broken promise|Test unit written' "$log"; then
    when="after ${runs} runs"
    grep -q '^fuzz.sh: the replay of the corpus failed' "$log" && when="in the corpus, replayed before the fork mode"
    echo "$target: FINDING $when (log: $log)"
    grep -A1 -E 'broken promise' "$log" | head -4 | sed 's/^/  /'
    grep -E 'SUMMARY|runtime error|Test unit written' "$log" | head -3 | sed 's/^/  /'
    # The input itself, so that a finding on a machine whose files are gone can be replayed
    # (base64 -d > finding; build/fuzz/bin/<target> finding).
    unit=$(grep -oE "Test unit written to [^ ]+" "$log" | head -1 | sed 's/^Test unit written to //')
    if [ -n "$unit" ] && [ -f "$unit" ] && [ "$(wc -c < "$unit")" -le 8192 ]; then
      echo "  the input, in base64:"
      base64 -w 100 "$unit" | sed 's/^/    /'
    fi
    status=1
  elif [ "$exit_code" != 0 ]; then
    echo "$target: the fuzzer stopped with exit code $exit_code and no finding in its log (log: $log)"
    tail -5 "$log" | sed 's/^/  /'
    status=1
  else
    processes=""
    [ "$forks" -gt 1 ] && processes=" in $forks processes"
    if [ -n "$fixed_runs" ]; then
      echo "$target: ${runs} runs, no finding"
    else
      echo "$target: ${runs} runs in ${seconds}s${processes}, no finding"
    fi
  fi
done
exit "$status"
