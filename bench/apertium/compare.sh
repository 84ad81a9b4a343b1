#!/usr/bin/env bash
# Times `orvhtml translate --engine apertium:eng-spa --mode quick` beside `apertium -f html eng-spa`
# on the same corpus pages, in one run. Needs the apertium and apertium-eng-spa packages and a
# built orvhtml (default: build/release, made by the main job; give another build folder as $1).
#   bench/apertium/compare.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
orvhtml="$build/bin/orvhtml"
corpus="${ORV_CORPUS_DIR:-$root/tests/corpus}"
pages=(pages/doxygen-markdown/markdown.html pages/lynx-edit-help/edit_help.html)

[ -x "$orvhtml" ] || { echo "no orvhtml at $orvhtml: build it first (scripts/run.sh or cmake --build)" >&2; exit 2; }
command -v apertium >/dev/null || { echo "apertium is not installed: apt-get install apertium apertium-eng-spa" >&2; exit 2; }
[ -e /usr/share/apertium/modes/eng-spa.mode ] || { echo "apertium-eng-spa is not installed" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ORV_REGISTRY_FILE="$work/registry.db"
# Every run asks the engine: a memory kept from an earlier run would answer in its place.
export ORV_MEMORY_FILE=none

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

printf '%-48s %9s %6s %14s %14s\n' page bytes words "orvhtml (s)" "apertium (s)"
for page in "${pages[@]}"; do
  input="$corpus/$page"
  words=$(sed -e 's/<[^>]*>/ /g' "$input" | wc -w)
  start=$(seconds)
  "$orvhtml" translate "$input" --out-dir "$work/orv" --engine apertium:eng-spa --mode quick --quiet
  middle=$(seconds)
  apertium -f html eng-spa "$input" "$work/apertium.html"
  end=$(seconds)
  printf '%-48s %9d %6d %14s %14s\n' "$page" "$(stat -c %s "$input")" "$words" \
    "$(elapsed "$start" "$middle")" "$(elapsed "$middle" "$end")"
done
