#!/usr/bin/env bash
# The shared translation memory in PostgreSQL beside the SQLite file, for a generated site of 200
# pages and for the corpus pages as one site, with the pseudo engine (ENGINE=apertium:eng-spa for
# Apertium). Wall time in seconds of one unsharded run (all cores) and of 1, 2 and 4 shards run
# at once on this machine (each with its share of the cores), each configuration with the memory
# empty at the start; then the memory's reads and writes per second under four writers
# (memory_store_bench: one flush a page, as a run's workers flush).
# The PostgreSQL server is one of the script's own (tests/support/postgres_server.sh, durable:
# fsync on) on this machine, unless $ORV_MEMORY_URL names another (its tables are cleared).
#   bench/sites/shared_memory_bench.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
orvhtml="$build/bin/orvhtml"
store_bench="$build/bin/memory_store_bench"
corpus="${ORV_CORPUS_DIR:-$root/tests/corpus}/pages"
cores="${JOBS:-$(nproc)}"
engine="${ENGINE:-pseudo}"

[ -x "$orvhtml" ] && [ -x "$store_bench" ] ||
  { echo "no orvhtml or memory_store_bench in $build: build it first (-DORV_BENCH=ON)" >&2; exit 2; }
[ -d "$corpus" ] || { echo "no corpus pages at $corpus" >&2; exit 2; }

work="$(mktemp -d)"
server="$work/server"
cleanup() {
  [ -f "$server/home" ] && "$root/tests/support/postgres_server.sh" stop "$server" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
address="${ORV_MEMORY_URL:-}"
if [ -z "$address" ]; then
  ORV_POSTGRES_FSYNC=on "$root/tests/support/postgres_server.sh" start "$server" >/dev/null
  [ -f "$server/url" ] || { echo "no PostgreSQL server: $(cat "$server/skipped")" >&2; exit 2; }
  address="$(cat "$server/url")"
fi
source "$root/bench/sites/generated_site.sh"
generate "$work/generated"

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
# site out shard-or-empty jobs memory: one run, quiet, with a registry file of its own.
translate() {
  local shard=()
  [ -n "$3" ] && shard=(--shard "$3")
  ORV_MEMORY_URL="" "$orvhtml" translate "$1" --out-dir "$2" --engine "$engine" --jobs "$4" --memory "$5" \
    --registry "$work/registry-${3//\//-}.db" ${shard[@]+"${shard[@]}"} --quiet || true
}
# Empties the memory, leaving it made (shards opening a new SQLite file at once can race to make
# it, a fault of the file's opening that this script does not time).
empty() {  # memory
  [[ "$1" == postgres* ]] || rm -f "$1"*
  "$orvhtml" memory clear --memory "$1"
}
# Registers the component in every registry file first, so that no timing holds a registration.
for shards in 1 2 4; do
  for k in $(seq 1 "$shards"); do translate "$work/generated" "$work/warm" "$k/$shards" 1 "$work/warm.db" 2>/dev/null; done
done
translate "$work/generated" "$work/warm" "" 1 "$work/warm.db"

printf '%s, engine %s, %s cores; seconds of wall time, the memory empty at the start\n' "$(uname -n)" "$engine" "$cores"
printf 'load before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %6s %-11s %10s %9s %9s %9s\n' site pages memory unsharded "1 shard" "2 shards" "4 shards"
for site in generated corpus; do
  folder="$corpus"
  [ "$site" = generated ] && folder="$work/generated"
  pages=$(find "$folder" -type f \( -name '*.html' -o -name '*.htm' -o -name '*.xhtml' \) | wc -l)
  for kind in sqlite postgresql; do
    memory="$work/memory.db"
    [ "$kind" = postgresql ] && memory="$address"
    rm -rf "$work/out"; empty "$memory"
    start=$(seconds)
    translate "$folder" "$work/out" "" "$cores" "$memory"
    row=("$(elapsed "$start" "$(seconds)")")
    for shards in 1 2 4; do
      rm -rf "$work/out"; empty "$memory"
      share=$(( cores / shards > 0 ? cores / shards : 1 ))
      start=$(seconds)
      for k in $(seq 1 "$shards"); do translate "$folder" "$work/out" "$k/$shards" "$share" "$memory" & done
      wait
      row+=("$(elapsed "$start" "$(seconds)")")
    done
    printf '%-10s %6s %-11s %10s %9s %9s %9s\n' "$site" "$pages" "$kind" "${row[@]}"
  done
done
echo
"$store_bench" --writers 4 "$work/bench.db" "$address"
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
