#!/usr/bin/env bash
# Wall time of `orvhtml translate FOLDER --out-dir OUT` with one worker and with one per core, side
# by side, for the corpus pages as one site and for a generated site of 200 pages, with the pseudo
# engine and (when installed) Apertium, and beside them a rerun of the unchanged site with a
# translation memory that the run before filled. Needs a built orvhtml (default: build/release;
# give another build folder as $1). ENGINES="pseudo apertium:eng-spa", JOBS=N (default: the
# cores), MODE=quick and EXTRA="--no-prefetch" (more options for every run) choose.
#   bench/sites/site_bench.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
orvhtml="$build/bin/orvhtml"
corpus="${ORV_CORPUS_DIR:-$root/tests/corpus}/pages"
cores="${JOBS:-$(nproc)}"
engines="${ENGINES:-pseudo apertium:eng-spa}"
mode="${MODE:-structured}"
read -r -a extra <<< "${EXTRA:-}"

[ -x "$orvhtml" ] || { echo "no orvhtml at $orvhtml: build it first (scripts/run.sh or cmake --build)" >&2; exit 2; }
[ -d "$corpus" ] || { echo "no corpus pages at $corpus" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ORV_REGISTRY_FILE="$work/registry.db"
export ORV_MEMORY_FILE=none  # the timings without a memory never touch the user's

source "$root/bench/sites/generated_site.sh"
generate "$work/generated"
seconds() { date +%s.%N; }
run() {  # site engine jobs [memory file] -> seconds
  local out="$work/out"
  rm -rf "$out"
  local start end memory=(--no-memory)
  [ -n "${4:-}" ] && memory=(--memory "$4")
  start=$(seconds)
  "$orvhtml" translate "$1" --out-dir "$out" --engine "$2" --jobs "$3" --mode "$mode" "${memory[@]}" ${extra[@]+"${extra[@]}"} --quiet || true
  end=$(seconds)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

count() { find "$1" -type f \( -name '*.html' -o -name '*.htm' -o -name '*.xhtml' \) | wc -l; }
printf 'mode %s, %s cores%s; seconds of wall time\n' "$mode" "$cores" "${EXTRA:+, $EXTRA}"
printf '%-12s %-18s %6s %10s %10s %9s %14s\n' site engine pages "jobs 1" "jobs $cores" speed-up "memory rerun"
for engine in $engines; do
  if [[ $engine == apertium:* ]] && ! [ -e "/usr/share/apertium/modes/${engine#apertium:}.mode" ]; then
    echo "($engine not installed: scripts/setup.sh with ORV_WITH_APERTIUM=1)"
    continue
  fi
  for site in corpus generated; do
    folder="$corpus"
    [ "$site" = generated ] && folder="$work/generated"
    one=$(run "$folder" "$engine" 1)
    all=$(run "$folder" "$engine" "$cores")
    rm -f "$work/memory.db"
    run "$folder" "$engine" "$cores" "$work/memory.db" >/dev/null
    again=$(run "$folder" "$engine" "$cores" "$work/memory.db")
    printf '%-12s %-18s %6s %10s %10s %8sx %14s\n' "$site" "$engine" "$(count "$folder")" "$one" "$all" \
      "$(awk -v a="$one" -v b="$all" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')" "$again"
  done
done
