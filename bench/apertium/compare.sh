#!/usr/bin/env bash
# Times `orvhtml translate --engine apertium:eng-spa` beside `apertium -f html eng-spa` on the same
# corpus pages, in one run: both modes, asking one text at a time (--no-prefetch) and streamed
# with one and with four pipelines, each the median of $RUNS runs (default 3), with the ratio to
# Apertium's own HTML mode. Needs the apertium and apertium-eng-spa packages and a built orvhtml
# (default: build/release, made by the main job; give another build folder as $1).
#   bench/apertium/compare.sh [BUILD_DIR]
#   PAGES="pages/doxygen-markdown/markdown.html" RUNS=5 bench/apertium/compare.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
orvhtml="$build/bin/orvhtml"
corpus="${ORV_CORPUS_DIR:-$root/tests/corpus}"
runs="${RUNS:-3}"
# The largest manual of the corpus.
read -r -a pages <<< "${PAGES:-pages/bash-bashref/bashref.html}"

[ -x "$orvhtml" ] || { echo "no orvhtml at $orvhtml: build it first (scripts/run.sh or cmake --build)" >&2; exit 2; }
command -v apertium >/dev/null || { echo "apertium is not installed: apt-get install apertium apertium-eng-spa" >&2; exit 2; }
[ -e /usr/share/apertium/modes/eng-spa.mode ] || { echo "apertium-eng-spa is not installed" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ORV_REGISTRY_FILE="$work/registry.db"
# Every run asks the engine: a memory kept from an earlier run would answer in its place.
export ORV_MEMORY_FILE=none

# The median wall time, in seconds, of $runs runs of the command given.
median() {
  local times=()
  for ((r = 0; r < runs; ++r)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

for page in "${pages[@]}"; do
  input="$corpus/$page"
  words=$(sed -e 's/<[^>]*>/ /g' "$input" | wc -w)
  own=$(median apertium -f html eng-spa "$input" "$work/apertium.html")
  echo "$page: $(stat -c %s "$input") bytes, $words words; apertium -f html eng-spa: $own s (median of $runs)"
  printf '  %-11s %-24s %9s %10s\n' mode engine seconds "vs apertium"
  for mode in structured quick; do
    for variant in "one text at a time|--no-prefetch" "streamed, 1 pipeline|--engine-procs 1" "streamed, 4 pipelines|--engine-procs 4"; do
      label="${variant%%|*}"
      read -r -a options <<< "${variant#*|}"
      seconds=$(median "$orvhtml" translate "$input" -o "$work/orv.html" --engine apertium:eng-spa --mode "$mode" \
        --progress none "${options[@]}")
      printf '  %-11s %-24s %9s %10s\n' "$mode" "$label" "$seconds" "$(ratio "$seconds" "$own")"
    done
  done
done
