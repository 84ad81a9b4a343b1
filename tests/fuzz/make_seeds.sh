#!/bin/sh
# Fills the seed folder of the fuzz targets: the fixtures kept beside this script, and from each
# page of the corpus (frame documents too) its first 16 KB, bytes as they are.
# Usage: make_seeds.sh CORPUS_DIR FIXTURE_DIR OUT_DIR
set -eu
corpus=$1 fixtures=$2 out=$3
mkdir -p "$out"
cp "$fixtures"/* "$out"/
if [ -d "$corpus/pages" ]; then
  find "$corpus/pages" -type f \( -name '*.html' -o -name '*.htm' -o -name '*.tmpl' \) | while read -r page; do
    name=$(printf '%s' "${page#"$corpus"/pages/}" | tr '/' '_')
    head -c 16384 "$page" > "$out/corpus_$name"
  done
fi
