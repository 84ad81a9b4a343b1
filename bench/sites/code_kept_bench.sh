#!/usr/bin/env bash
# Code stays code, measured on Debian's SQLite documentation (package sqlite3-doc, 766 pages under
# /usr/share/doc/sqlite3) translated with Apertium eng-spa: how many PRE blocks the translation
# changed, how many sqlite3_* / SQLITE_* names and CLI dot-commands (.dump, .open, ...) of the
# pages' text came through intact, and the words of text per second of wall time. Side by side:
# the build before code was kept (commit 9500cca, built here from the repository's own history
# into build/bench-before-9500cca the first time), this build, and this build with
# --translate-identifiers (the cost of the kept runs themselves). Downloads nothing.
#   bench/sites/code_kept_bench.sh [BUILD_DIR]
# PAGES=N takes the first N pages (sorted) only; JOBS=N workers (default 4); MODE=quick;
# REPEAT=N runs each of the three N times, one after the other in turn, and gives the fastest.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
site="${SITE:-/usr/share/doc/sqlite3}"
jobs="${JOBS:-4}"
repeat="${REPEAT:-3}"
mode="${MODE:-structured}"
before_commit=9500cca
before_build="$root/build/bench-before-$before_commit"

[ -x "$build/bin/orvhtml" ] || { echo "no orvhtml at $build/bin/orvhtml: build it first" >&2; exit 2; }
[ -d "$site" ] || { echo "no SQLite documentation at $site: apt-get install sqlite3-doc" >&2; exit 2; }
[ -e /usr/share/apertium/modes/eng-spa.mode ] || {
  echo "Apertium eng-spa is not installed: apt-get install apertium apertium-eng-spa" >&2; exit 2; }

if ! [ -x "$before_build/bin/orvhtml" ]; then
  echo "building orvhtml at $before_commit into $before_build (once) ..." >&2
  mkdir -p "$before_build/src"
  git -C "$root" archive "$before_commit" | tar -x -C "$before_build/src"
  cmake -S "$before_build/src" -B "$before_build" -DCMAKE_BUILD_TYPE=Release -DORV_BENCH=OFF > /dev/null
  cmake --build "$before_build" -j "$jobs" --target orvhtml OrvHTMLParser > /dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ORV_MEMORY_FILE=none
mkdir -p "$work/site"
count=0
while IFS= read -r page; do
  [ -n "${PAGES:-}" ] && [ "$count" -ge "$PAGES" ] && break
  mkdir -p "$work/site/$(dirname "$page")"
  cp "$site/$page" "$work/site/$page"
  count=$((count + 1))
done < <(cd "$site" && find . -name '*.html' | sed 's|^\./||' | sort)

run() {  # name orvhtml [options...]: the output folder, and the fastest seconds in $work/NAME.seconds
  local name="$1" program="$2"
  shift 2
  export ORV_REGISTRY_FILE="$work/$name.registry"
  local start end
  rm -rf "${work:?}/$name"
  start=$(date +%s.%N)
  "$program" translate "$work/site" --out-dir "$work/$name" --engine apertium:eng-spa --mode "$mode" \
    --jobs "$jobs" --no-memory --quiet "$@" || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" -v f="$work/$name.seconds" 'BEGIN {
    t = b - a; best = t; if ((getline old < f) > 0 && old < t) best = old; printf "%.2f", best > f }'
}

for _ in $(seq "$repeat"); do
  run before "$before_build/bin/orvhtml"
  run after "$build/bin/orvhtml"
  run identifiers-translated "$build/bin/orvhtml" --translate-identifiers
done

printf 'SQLite documentation, %s pages, apertium:eng-spa, %s mode, %s workers, fastest of %s; load now %s\n' \
  "$count" "$mode" "$jobs" "$repeat" "$(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work" <<'PY'
import collections, html, os, re, sys
work = sys.argv[1]
def text_of(markup):
    markup = re.sub(r'(?is)<(script|style)\b.*?</\1\s*>', ' ', markup)
    return html.unescape(re.sub(r'(?s)<[^>]*>', '', markup))
def pres(markup):
    # A line end right after <pre> is no part of its text (the HTML parser drops it).
    return [re.sub(r'^\r?\n', '', text_of(block)) for block in re.findall(r'(?is)<pre\b[^>]*>(.*?)</pre\s*>', markup)]
names = re.compile(r'\b(?:sqlite3_\w+|SQLITE_\w+)\b')
dots = re.compile(r'(?:(?<=\s)|^)\.[a-z][a-z_]+\b', re.M)
def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()
pages = []
for folder, _, files in os.walk(os.path.join(work, 'site')):
    for name in files:
        if name.endswith('.html'):
            pages.append(os.path.relpath(os.path.join(folder, name), os.path.join(work, 'site')))
source = {page: read(os.path.join(work, 'site', page)) for page in pages}
texts = {page: text_of(markup) for page, markup in source.items()}
words = sum(len(text.split()) for text in texts.values())
dot_set = set(dots.findall(texts.get('cli.html', '')))
def intact(pattern, run, keep=None):
    whole = kept = 0
    for page in pages:
        out_path = os.path.join(work, run, page)
        out = text_of(read(out_path)) if os.path.exists(out_path) else ''
        found = collections.Counter(m for m in pattern.findall(texts[page]) if keep is None or m in keep)
        there = collections.Counter(pattern.findall(out))
        whole += sum(found.values())
        kept += sum(min(n, there[m]) for m, n in found.items())
    return kept, whole
print('%-24s %12s %22s %20s %9s %10s' % ('run', 'PRE changed', 'sqlite3_/SQLITE_ intact', 'dot-commands intact', 'seconds', 'words/s'))
for run in ['before', 'after', 'identifiers-translated']:
    changed = blocks = 0
    for page in pages:
        out_path = os.path.join(work, run, page)
        got = pres(read(out_path)) if os.path.exists(out_path) else []
        want = pres(source[page])
        blocks += len(want)
        changed += sum(1 for k, block in enumerate(want) if k >= len(got) or got[k] != block)
    k1, w1 = intact(names, run)
    k2, w2 = intact(dots, run, dot_set)
    seconds = float(read(os.path.join(work, run + '.seconds')))
    print('%-24s %6d of %-4d %9d of %-6d %5.1f%% %7d of %-5d %5.1f%% %9.2f %10.0f' % (
        run, changed, blocks, k1, w1, 100.0 * k1 / max(w1, 1), k2, w2, 100.0 * k2 / max(w2, 1), seconds,
        words / seconds))
print('(%d words of text; %d dot-commands of cli.html counted on every page)' % (words, len(dot_set)))
PY
