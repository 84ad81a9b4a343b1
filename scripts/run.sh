#!/usr/bin/env bash
# The main job: installs what is missing, builds the program and the component, and translates
# the bundled example page (with its frame) with the built-in pseudo-translation engine.
# Extra arguments go to `orvhtml translate` (for example --mode quick or --engine pseudo:reverse).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target orvhtml OrvHTMLParser
out=out/example
rm -rf "$out"
mkdir -p "$out"
# A registry file of the job's own, made afresh, so that the run never depends on what an earlier
# run left (a run killed half-way leaves Busy at 1, as the host settings say it must).
rm -f out/registry.db out/registry.db-wal out/registry.db-shm
export ORV_REGISTRY_FILE="$PWD/out/registry.db"
build/release/bin/orvhtml translate examples/index.html --out-dir "$out" --progress plain "$@"
echo
echo "Translated page: $PWD/$out/index.html (open it in a browser; its frame is beside it)"
