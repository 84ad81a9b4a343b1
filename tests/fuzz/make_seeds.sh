#!/bin/sh
# Fills the seed folder of the fuzz targets: the fixtures kept beside this script, and from each
# page of the corpus (frame documents too) its first 16 KB, bytes as they are.
# Usage: make_seeds.sh CORPUS_DIR FIXTURE_DIR OUT_DIR
set -eu
corpus=$1 fixtures=$2 out=$3
# Made afresh: a seed whose fixture is gone (mended, or moved to the open findings) must not stay.
rm -rf "$out"
mkdir -p "$out"
cp "$fixtures"/* "$out"/
if [ -d "$corpus/pages" ]; then
  find "$corpus/pages" -type f \( -name '*.html' -o -name '*.htm' -o -name '*.tmpl' \) | while read -r page; do
    name=$(printf '%s' "${page#"$corpus"/pages/}" | tr '/' '_')
    head -c 16384 "$page" > "$out/corpus_$name"
  done
fi
# libFuzzer runs its seeds smallest first and leaves seeds of one size in the order the folder
# lists them, which differs from one file system to the next; so no two seeds keep one size (a
# line break is added at the end of the later name's), and a run with a fixed seed and count
# starts from the same order on every machine.
seen=" "
for seed in $(ls "$out" | LC_ALL=C sort); do
  size=$(wc -c < "$out/$seed")
  while case "$seen" in *" $size "*) true ;; *) false ;; esac; do
    printf '\n' >> "$out/$seed"
    size=$((size + 1))
  done
  seen="$seen$size "
done
