#!/usr/bin/env bash
# Installs orvhtml into a scratch prefix with cmake --install and moves it elsewhere, then builds
# the Debian package with CPack, checks the dependencies it declares and unpacks it into a
# scratch root. From each, with nothing of the build folder in reach (an empty environment, the
# run paths checked), the installed program registers its own component on first use and
# translates the example; the scratch folders are removed at the end.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvhtml-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

# Runs the example from the installation under PREFIX, in a fresh registry.
check_installed() {
  local prefix=$1 name=$2
  local program=$prefix/bin/orvhtml
  [ -x "$program" ] || fail "$name: no $program"
  for file in "$program" "$prefix"/lib/orvhtml/*.so; do
    if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -q "$build"; then fail "$name: $file looks in $build"; fi
  done
  local run=(env -i "PATH=/usr/bin:/bin" "HOME=$scratch/home-$name" "ORV_REGISTRY_FILE=$scratch/registry-$name.db"
             "ORV_MEMORY_FILE=none")
  [ "$("${run[@]}" "$program" --version)" = "orvhtml $version" ] || fail "$name: --version"
  local out=$scratch/out-$name
  "${run[@]}" "$program" translate "$source/examples/index.html" --out-dir "$out" --progress plain \
    2> "$scratch/log-$name" || { cat "$scratch/log-$name" >&2; fail "$name: the example run"; }
  grep -q "registered the component $prefix/lib/orvhtml/libOrvHTMLParser.so" "$scratch/log-$name" ||
    { cat "$scratch/log-$name" >&2; fail "$name: the installed component was not the one registered"; }
  for page in index.html hours.html; do
    grep -q '\[' "$out/$page" || fail "$name: $page was not translated"
  done
  [ -s "$prefix/share/man/man1/orvhtml.1" ] || fail "$name: no manual page"
  bash -n "$prefix/share/bash-completion/completions/orvhtml" || fail "$name: the completion does not parse"
  echo "$name: the installed program translated the example"
}

cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
mv "$scratch/prefix" "$scratch/moved"  # wherever the prefix is
check_installed "$scratch/moved" cmake-install

if ! command -v dpkg-deb > /dev/null || ! command -v dpkg-shlibdeps > /dev/null; then
  echo "skipped: the Debian package needs dpkg-deb and dpkg-shlibdeps (apt-get install dpkg-dev)"
  exit 77
fi
(cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log") || { cat "$scratch/cpack.log" >&2; fail cpack; }
deb=$(ls "$scratch"/package/orvhtml_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6 libsqlite3 libicu; do
  [[ $depends == *"$needed"* ]] || fail "the package does not declare $needed: $depends"
done
dpkg-deb -x "$deb" "$scratch/root"
check_installed "$scratch/root/usr" deb
