#!/usr/bin/env bash
# The lint checks the test command runs; any finding fails the run.
#
#   tidy    clang-tidy, with the checks of .clang-tidy, over the project's own sources (the layer
#           folders; not tests/ or bench/, nor the headers of the system or GoogleTest). It reads
#           the compile database of LINT_BUILD (build/release), configuring that folder when it
#           has none yet; nothing needs to be built first.
#   format  clang-format --dry-run --Werror over every .cpp and .h file of the project (not
#           tests/html5lib-tests, nor the generated .inc files); skipped, with a message, while
#           there is no .clang-format at the top of the repository.
#
#   scripts/lint.sh                      both
#   scripts/lint.sh tidy                 one of them (tidy or format)
#   scripts/lint.sh tidy host/run_lock.cpp html/    tidy over only the sources under these paths
#   LINT_JOBS=2 scripts/lint.sh          at most 2 processes at once (nproc by default)
#
# A finding that is wrong is kept quiet where it stands, with the reason:
#   // <why the code is right>
#   // NOLINTNEXTLINE(check-name)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${LINT_JOBS:-$(nproc)}
build=${LINT_BUILD:-build/release}
what=${1:-all}
[ $# -gt 0 ] && shift
# The folders whose sources are linted (the layers of ARCHITECTURE.md).
layers='platform|outside|html|component|jobs|quick|structured|engines|host'

run_tidy() {
  command -v run-clang-tidy >/dev/null || { echo "tidy: run-clang-tidy not found (install clang-tidy)"; return 1; }
  if [ ! -f "$build/compile_commands.json" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  local pattern="^$root/($layers)/"
  if [ $# -gt 0 ]; then
    local paths=()
    for path in "$@"; do paths+=("$(realpath -m "$path")"); done
    pattern="^($(IFS='|'; echo "${paths[*]}"))"
  fi
  local log
  log=$(mktemp)
  # clang's own warnings (the database's -Wall -Wextra) come out as clang-diagnostic-* findings;
  # -Wno-error names them so whether or not the build was configured with ORV_WERROR.
  if run-clang-tidy -p "$build" -j "$jobs" -quiet -extra-arg=-Wno-error "$pattern" >"$log" 2>&1; then
    rm -f "$log"
    echo "tidy: no findings"
    return 0
  fi
  # Only the findings and the lines that show them; not the progress and the counts of warnings
  # that were suppressed in the system's headers.
  sed -i 's/\x1b\[[0-9;]*m//g' "$log"
  grep -vE '^(clang-tidy(-[0-9]+)? |[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing)' "$log" || true
  local count
  count=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' "$log" | sort -u | wc -l)
  rm -f "$log"
  echo "tidy: $count finding(s) (see above; .clang-tidy says which checks run and why)"
  return 1
}

run_format() {
  if [ ! -f .clang-format ]; then
    echo "format: skipped: there is no .clang-format at the top of the repository"
    return 0
  fi
  command -v clang-format >/dev/null || { echo "format: clang-format not found"; return 1; }
  local files
  files=$(find . \( -path './build*' -o -path ./out -o -path ./.git -o -path ./tests/html5lib-tests \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print | sort)
  # Each file on its own, so that what is shown is the list of files to reformat rather than every
  # line of them.
  local differ
  differ=$(echo "$files" | xargs -P "$jobs" -I{} sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' _ {} | sort)
  if [ -z "$differ" ]; then
    echo "format: every file as .clang-format says"
    return 0
  fi
  echo "$differ" | sed 's|^\./|  |'
  echo "format: $(echo "$differ" | wc -l) file(s) differ from .clang-format (clang-format --dry-run FILE shows where; clang-format -i FILE rewrites it)"
  return 1
}

status=0
case "$what" in
  all) run_tidy || status=1; run_format || status=1 ;;
  tidy) run_tidy "$@" || status=1 ;;
  format) run_format || status=1 ;;
  *) echo "usage: scripts/lint.sh [all|tidy [PATH...]|format]" >&2; exit 2 ;;
esac
exit "$status"
