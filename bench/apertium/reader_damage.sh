#!/usr/bin/env bash
# What a reader meets on pages translated with Apertium (eng-spa): inline elements that held text
# and come out empty, words that run into a link or an emphasis (blanks lost at tag boundaries),
# and "</a>" followed by a letter. Counted by bench/apertium/damage_counts.py, side by side for
# the source, `apertium -f html` on the same pages, and orvhtml in both modes with the builds
# given (each with --as-specified, so that both show the write-back and nothing the options keep).
#
#   bench/apertium/reader_damage.sh [BUILD_DIR...]     default: build/release
#   SITE_PAGES=all bench/apertium/reader_damage.sh build/release /tmp/old/build
#
# Pages: the corpus pages python-re and debref-fr-apa, nettle's manual, and two documentation
# sites of Debian packages, SQLite's (/usr/share/doc/sqlite3, its folders included) and Python's
# library reference (/usr/share/doc/python3.11/html/library). SITE_PAGES pages of each site
# (default 30, spread over the sorted list; "all" for every page: about 15 minutes with two
# builds on a loaded machine). Nothing is downloaded; install what is missing with
#   apt-get install apertium apertium-eng-spa sqlite3-doc python3.11-doc nettle-dev
# A build given as a folder needs bin/orvhtml and bin/libOrvHTMLParser.so (any version of the
# repository: one built from an older commit measures the write-back as it was).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$root/build/release")
site_pages="${SITE_PAGES:-30}"
jobs="${JOBS:-4}"

command -v apertium > /dev/null && [ -e /usr/share/apertium/modes/eng-spa.mode ] ||
  { echo "Apertium eng-spa is missing: apt-get install apertium apertium-eng-spa" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ORV_MEMORY_FILE=none

# The page sets, copied (pages only) under $work/src/SET.
copy_set() {
  local name="$1" from="$2"
  shift 2
  mkdir -p "$work/src/$name"
  for page in "$@"; do
    [ -e "$from/$page" ] || { echo "missing $from/$page" >&2; exit 2; }
    mkdir -p "$work/src/$name/$(dirname "$page")"
    cp "$from/$page" "$work/src/$name/$page"
  done
}
spread() {  # every page of a sorted list, or SITE_PAGES of them spread over it
  local folder="$1"
  local -a all
  mapfile -t all < <(cd "$folder" && find . -name '*.html' -type f | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$site_pages" = all ] || [ "${#all[@]}" -le "$site_pages" ]; then
    printf '%s\n' "${all[@]}"
    return
  fi
  for i in $(seq 0 $((site_pages - 1))); do echo "${all[$((i * ${#all[@]} / site_pages))]}"; done
}

corpus="$root/tests/corpus/pages"
copy_set corpus "$corpus" python-re/re.html debref-fr-apa/apa.fr.html
[ -e /usr/share/doc/nettle-dev/nettle.html ] ||
  { echo "nettle's manual is missing: apt-get install nettle-dev" >&2; exit 2; }
cp /usr/share/doc/nettle-dev/nettle.html "$work/src/corpus/nettle.html"
sqlite=/usr/share/doc/sqlite3
python=/usr/share/doc/python3.11/html/library
[ -d "$sqlite" ] || { echo "SQLite's documentation is missing: apt-get install sqlite3-doc" >&2; exit 2; }
[ -d "$python" ] || { echo "Python's documentation is missing: apt-get install python3.11-doc" >&2; exit 2; }
mapfile -t sqlite_pages < <(spread "$sqlite")
mapfile -t python_pages < <(spread "$python")
copy_set sqlite "$sqlite" "${sqlite_pages[@]}"
copy_set python "$python" "${python_pages[@]}"

sets=(corpus sqlite python)
for set in "${sets[@]}"; do
  out="$work/out/$set/apertium-f-html"
  mkdir -p "$out"
  (cd "$work/src/$set" && find . -name '*.html' -print0) | while IFS= read -r -d '' page; do
    mkdir -p "$out/$(dirname "$page")"
    apertium -f html eng-spa < "$work/src/$set/$page" > "$out/$page" 2> /dev/null || true
  done
done

n=0
for build in "${builds[@]}"; do
  n=$((n + 1))
  orvhtml="$build/bin/orvhtml"
  [ -x "$orvhtml" ] || { echo "no orvhtml at $orvhtml" >&2; exit 2; }
  export ORV_REGISTRY_FILE="$work/registry-$n.db"
  "$orvhtml" register --component "$build/bin/libOrvHTMLParser.so" > /dev/null 2>&1
  label="build$n"
  for mode in structured quick; do
    for set in "${sets[@]}"; do
      "$orvhtml" translate "$work/src/$set" --out-dir "$work/out/$set/$label-$mode" -e apertium:eng-spa \
        -m "$mode" --as-specified -j "$jobs" -q 2> "$work/$set-$label-$mode.err" ||
        echo "($set, $label $mode: $(tail -1 "$work/$set-$label-$mode.err"))"
    done
  done
  echo "build$n = $build"
done

for set in "${sets[@]}"; do
  echo
  echo "== $set"
  outs=("$work/out/$set/apertium-f-html")
  for i in $(seq 1 $n); do outs+=("$work/out/$set/build$i-structured" "$work/out/$set/build$i-quick"); done
  python3 "$root/bench/apertium/damage_counts.py" "$work/src/$set" "${outs[@]}"
done
