#!/usr/bin/env bash
# What --shard K/N gives, for a generated site of 200 pages and for the corpus pages as one site,
# with the pseudo engine (ENGINE=apertium:eng-spa for Apertium) and an SQLite memory that each
# configuration starts empty. Side by side with one unsharded run (all cores):
#   at once   N parts run together on this machine, each with its share of the cores: the cost
#             of cutting the site (planning, imbalance, each part's own start) on one machine;
#   machines  N parts run one after the other, each with all cores, the slowest taken: the wall
#             time on N machines like this one sharing a file system (the runs here share a disk);
#   plan      orvhtml plan --shards N alone, which every part does before it starts.
# Needs a built orvhtml (default: build/release; give another build folder as $1).
#   bench/sites/shard_bench.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
orvhtml="$build/bin/orvhtml"
corpus="${ORV_CORPUS_DIR:-$root/tests/corpus}/pages"
cores="${JOBS:-$(nproc)}"
engine="${ENGINE:-pseudo}"

[ -x "$orvhtml" ] || { echo "no orvhtml at $orvhtml: build it first (scripts/run.sh or cmake --build)" >&2; exit 2; }
[ -d "$corpus" ] || { echo "no corpus pages at $corpus" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/bench/sites/generated_site.sh"
generate "$work/generated"

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
# site out part-or-empty jobs memory: one run, quiet, with a registry file of its own.
translate() {
  local shard=()
  [ -n "$3" ] && shard=(--shard "$3")
  "$orvhtml" translate "$1" --out-dir "$2" --engine "$engine" --jobs "$4" --memory "$5" \
    --registry "$work/registry-${3//\//-}.db" ${shard[@]+"${shard[@]}"} --quiet || true
}
# Registers the component in every registry file first, so that no timing holds a registration.
for shards in 1 2 4; do
  for k in $(seq 1 "$shards"); do translate "$work/generated" "$work/warm" "$k/$shards" 1 "$work/warm.db" 2>/dev/null; done
done
translate "$work/generated" "$work/warm" "" 1 "$work/warm.db"

printf '%s, engine %s, %s cores; seconds of wall time (SQLite memory, empty at the start)\n' "$(uname -n)" "$engine" "$cores"
printf 'load before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %6s %10s %7s %10s %10s %7s\n' site pages unsharded shards "at once" machines plan
for site in generated corpus; do
  folder="$corpus"
  [ "$site" = generated ] && folder="$work/generated"
  pages=$(find "$folder" -type f \( -name '*.html' -o -name '*.htm' -o -name '*.xhtml' \) | wc -l)
  rm -rf "$work/out" "$work/memory.db"*
  start=$(seconds)
  translate "$folder" "$work/out" "" "$cores" "$work/memory.db"
  whole=$(elapsed "$start" "$(seconds)")
  for shards in 1 2 4; do
    rm -rf "$work/out" "$work/memory.db"*
    share=$(( cores / shards > 0 ? cores / shards : 1 ))
    start=$(seconds)
    for k in $(seq 1 "$shards"); do translate "$folder" "$work/out" "$k/$shards" "$share" "$work/memory.db" & done
    wait
    together=$(elapsed "$start" "$(seconds)")
    rm -rf "$work/out" "$work/memory.db"*
    slowest=0
    for k in $(seq 1 "$shards"); do
      start=$(seconds)
      translate "$folder" "$work/out-$k" "$k/$shards" "$cores" "$work/memory-$k.db"
      slowest=$(awk -v a="$slowest" -v b="$(elapsed "$start" "$(seconds)")" 'BEGIN { print (b > a ? b : a) }')
    done
    rm -rf "$work"/out-* "$work"/memory-*
    start=$(seconds)
    "$orvhtml" plan "$folder" --shards "$shards" > /dev/null
    plan=$(elapsed "$start" "$(seconds)")
    printf '%-10s %6s %10s %7s %10s %10s %7s\n' "$site" "$pages" "$whole" "$shards" "$together" "$slowest" "$plan"
  done
done
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
