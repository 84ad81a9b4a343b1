#!/usr/bin/env bash
# Makes each source change of a list, one at a time, to a copy of this tree, builds the copy's
# optimised build and runs its tests; a change that still builds and passes every test it was run
# against "survives", and shows a fault the tests would miss. A tool to run by hand, not part of
# the test command.
#
#   scripts/mutate.sh [list] [name-pattern]
#
# list: the changes (scripts/mutations.txt unless given); name-pattern: only the changes whose
# name matches this extended regular expression. The copy is of the files git knows or would add
# (committed or not), so a new test can be checked against its change before it is committed.
# The copy and its build stay in $MUTATE_DIR (build/mutate unless set) and are reused, so a second
# run builds only what changed. Exit status: 0 when every change was caught, 1 when one survived
# or no longer applies, 2 on a bad list or a copy that does not build unchanged.
#
# The list is blocks of "key: value" lines separated by blank lines; '#' starts a comment line.
#   name:    a short name for the change
#   file:    the file it changes, relative to the top of the tree
#   find:    the exact text to replace (one line; its first occurrence, or the one `nth` says)
#   replace: what it becomes (may be empty: the text is deleted)
#   nth:     which occurrence of `find` (from 1; 1 unless given)
#   tests:   a ctest -R regular expression for the tests to run (every test unless given)
# In find and replace, \n stands for a line break and \t for a tab.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
list=${1:-$top/scripts/mutations.txt}
pattern=${2:-}
work=${MUTATE_DIR:-$top/build/mutate}
jobs=${MUTATE_JOBS:-6}
copy=$work/tree
build=$work/build
log=$work/log

[[ -f $list ]] || { echo "no list of changes at $list" >&2; exit 2; }
mkdir -p "$copy" "$build" "$log"

echo "== copying the tree to $copy =="
# Only files whose content differs are written, so that the copy's build stays incremental.
(cd "$top" && git ls-files -co --exclude-standard -z) | python3 -c '
import os, shutil, sys
top, copy = sys.argv[1], sys.argv[2]
names = set()
for name in sys.stdin.buffer.read().decode().split("\0"):
    source, target = os.path.join(top, name), os.path.join(copy, name)
    if not name or not os.path.isfile(source):
        continue
    names.add(name)
    if os.path.isfile(target) and open(source, "rb").read() == open(target, "rb").read():
        continue
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(source, target)
    shutil.copymode(source, target)
# A file that the tree no longer has (moved or removed since the last run) goes from the copy
# too, or the copy would build it still.
for folder, _, files in os.walk(copy):
    for file in files:
        path = os.path.join(folder, file)
        if os.path.relpath(path, copy) not in names:
            os.remove(path)
' "$top" "$copy" || { echo "copying the tree failed" >&2; exit 2; }

echo "== building the unchanged copy =="
cmake -S "$copy" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORV_BENCH=OFF >"$log/configure.txt" 2>&1 ||
  { echo "configuring failed: $log/configure.txt" >&2; exit 2; }
cmake --build "$build" -j "$jobs" >"$log/build-unchanged.txt" 2>&1 ||
  { echo "the unchanged copy does not build: $log/build-unchanged.txt" >&2; exit 2; }

# Splits the list into one file per change: name, file, nth, tests, find, replace, each on a line
# (find and replace with their escapes still in), and checks that every change has what it needs.
blocks=$work/blocks
rm -rf "$blocks" && mkdir -p "$blocks"
python3 - "$list" "$blocks" "$pattern" <<'EOF' || exit 2
import json, re, sys
path, out, pattern = sys.argv[1], sys.argv[2], sys.argv[3]
blocks, current = [], {}
for number, line in enumerate(open(path, encoding="utf-8"), 1):
    line = line.rstrip("\n")
    if line.startswith("#"):
        continue
    if not line.strip():
        if current:
            blocks.append(current)
        current = {}
        continue
    key, sep, value = line.partition(":")
    if not sep or key not in ("name", "file", "find", "replace", "nth", "tests"):
        sys.exit(f"{path}:{number}: expected 'key: value' with a known key, got {line!r}")
    current[key] = value[1:] if value.startswith(" ") else value
if current:
    blocks.append(current)
seen = set()
for index, block in enumerate(blocks):
    for key in ("name", "file", "find"):
        if not block.get(key):
            sys.exit(f"{path}: change {index + 1} has no {key}")
    if block["name"] in seen:
        sys.exit(f"{path}: two changes named {block['name']}")
    seen.add(block["name"])
    if pattern and not re.search(pattern, block["name"]):
        continue
    block.setdefault("replace", "")
    block.setdefault("nth", "1")
    block.setdefault("tests", "")
    with open(f"{out}/{index:03d}.json", "w", encoding="utf-8") as f:
        json.dump(block, f)
EOF

# Makes one change to the copy; fails when its text is not there (the list needs updating).
apply_change() {
  python3 - "$1" "$copy" <<'EOF'
import json, sys
block = json.load(open(sys.argv[1], encoding="utf-8"))
unescape = lambda s: s.replace("\\n", "\n").replace("\\t", "\t")
path = f"{sys.argv[2]}/{block['file']}"
try:
    text = open(path, encoding="utf-8").read()
except OSError as error:
    sys.exit(f"cannot read {block['file']}: {error}")
find, replace, nth = unescape(block["find"]), unescape(block["replace"]), int(block["nth"])
at = -1
for _ in range(nth):
    at = text.find(find, at + 1)
    if at < 0:
        sys.exit(f"occurrence {nth} of the text to change is not in {block['file']}")
open(path, "w", encoding="utf-8").write(text[:at] + replace + text[at + len(find):])
EOF
}

field() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }

caught=() survived=() stale=() unbuilt=()
for block in "$blocks"/*.json; do
  [[ -e $block ]] || break
  name=$(field "$block" name)
  file=$(field "$block" file)
  tests=$(field "$block" tests)
  printf '%-52s ' "$name"
  if ! apply_change "$block" 2>"$log/$name.txt"; then
    echo "NO LONGER APPLIES ($(cat "$log/$name.txt"))"
    stale+=("$name")
    continue
  fi
  if ! cmake --build "$build" -j "$jobs" >"$log/$name.txt" 2>&1; then
    echo "does not build (see $log/$name.txt)"
    unbuilt+=("$name")
  else
    args=(--test-dir "$build" -j "$jobs" --timeout 300)
    [[ -n $tests ]] && args+=(-R "$tests")
    # A test that fails only once (one that races under load) has not caught the change: the
    # failures are run again, and the change counts as caught only when one fails again.
    if ctest "${args[@]}" >>"$log/$name.txt" 2>&1 ||
       ctest --test-dir "$build" --rerun-failed --timeout 300 >>"$log/$name.txt" 2>&1; then
      if grep -q "No tests were found" "$log/$name.txt"; then
        echo "SURVIVES (no test matched '$tests')"
      else
        echo "SURVIVES"
      fi
      survived+=("$name")
    else
      # The listing is read whole (grep -m1 would close the pipe early, and pipefail take ctest's
      # broken pipe for no test named).
      failing=$(ctest --test-dir "$build" --rerun-failed -N 2>/dev/null | grep -oE 'Test +#[0-9]+: [^ ]+' | head -n 1 | sed -E 's/Test +#[0-9]+: //')
      echo "caught: ${failing:-a test failed}"
      caught+=("$name")
    fi
  fi
  cp "$top/$file" "$copy/$file"  # the copy as it was, for the next change
done
# The copy's build left as the unchanged tree builds, so that the next run starts from it.
cmake --build "$build" -j "$jobs" >"$log/build-restored.txt" 2>&1

echo
echo "caught ${#caught[@]}, survived ${#survived[@]}, no longer apply ${#stale[@]}, do not build ${#unbuilt[@]}"
((${#survived[@]})) && printf '  survives: %s\n' "${survived[@]}"
((${#stale[@]})) && printf '  no longer applies: %s\n' "${stale[@]}"
((${#unbuilt[@]})) && printf '  does not build: %s\n' "${unbuilt[@]}"
((${#survived[@]} + ${#stale[@]} == 0))
