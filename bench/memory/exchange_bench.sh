#!/usr/bin/env bash
# Wall time of the memory's exchange with translators on a whole site, side by side: export to
# one PO file, to one XLIFF file and to one PO file per page, and the import of the PO and XLIFF
# files back (nothing reviewed, so every entry is counted as fuzzy: the reading, matching and
# one transaction are timed), with each file's size and entries. The site is translated first
# into a memory of the bench's own, unless MEMORY=FILE names a filled one. Needs a built orvhtml
# (default: build/release; another build folder as $1).
#   bench/memory/exchange_bench.sh [BUILD_DIR]        SITE=/usr/share/doc/sqlite3 (apt-get install
#                                                     sqlite3-doc), ENGINE=apertium:eng-spa, JOBS=4
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
orvhtml="$build/bin/orvhtml"
site="${SITE:-/usr/share/doc/sqlite3}"
engine="${ENGINE:-apertium:eng-spa}"
[ -x "$orvhtml" ] || { echo "no orvhtml at $orvhtml: build it first" >&2; exit 2; }
[ -d "$site" ] || { echo "no site at $site (apt-get install sqlite3-doc, or give SITE=FOLDER)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ORV_REGISTRY_FILE="$work/registry.db"
export ORV_MEMORY_FILE="${MEMORY:-$work/memory.db}"
# Runs a command, keeping what it said, and prints how long it took.
seconds() {
  local begin=$EPOCHREALTIME
  "$@" > "$work/last.out" 2> "$work/last.err" || true
  awk -v a="$begin" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'
}
if [ -z "${MEMORY:-}" ]; then
  printf '%-34s %8s s\n' "translate $(basename "$site") ($engine)" \
    "$(seconds "$orvhtml" translate "$site" --out-dir "$work/out" --engine "$engine" --jobs "${JOBS:-4}" -q)"
fi
"$orvhtml" memory stats | sed -n 2p
row() {  # name, seconds, file, what stderr said
  local size
  size=$(du -sh "$3" 2>/dev/null | cut -f1)
  printf '%-34s %8s s  %8s  %s\n' "$1" "$2" "$size" "$(tail -1 "$work/last.err")"
}
row "export one PO file" "$(seconds "$orvhtml" memory export "$work/site.po" --site "$site")" "$work/site.po"
row "export one XLIFF file" "$(seconds "$orvhtml" memory export "$work/site.xlf" --site "$site")" "$work/site.xlf"
row "export one PO file per page" "$(seconds "$orvhtml" memory export --per-page "$work/po" --site "$site")" "$work/po"
row "import the PO file" "$(seconds "$orvhtml" memory import "$work/site.po")" "$work/site.po"
row "import the XLIFF file" "$(seconds "$orvhtml" memory import "$work/site.xlf")" "$work/site.xlf"
