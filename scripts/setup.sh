#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the main job need, when they are missing.
set -euo pipefail
packages=(build-essential cmake pkg-config git libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev libpq-dev libicu-dev libxml2-dev nlohmann-json3-dev clang libclang-rt-dev python3
          libcpp-httplib-dev dpkg-dev)
# GNU parallel, for the README's line that runs a site's parts at once (tests/host/shard_test.cpp).
packages+=(parallel)
# A PostgreSQL server of the tests' own for the shared translation memory (tests/support/postgres_server.sh).
packages+=(postgresql)
# The tools translators' files are checked with: msgfmt and msgcat, xmllint, pocount and pofilter.
packages+=(gettext libxml2-utils translate-toolkit)
if [ "${ORV_WITH_APERTIUM:-0}" = 1 ]; then
  packages+=(apertium apertium-eng-spa)
fi
# The review's browser test (tests/host/review/browser): Debian's chromium, and Node.js with npm for
# playwright-core, which scripts/test.sh installs there.
if [ "${ORV_WITH_BROWSER:-0}" = 1 ]; then
  packages+=(chromium)
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi
# The lint checks of the test command (scripts/lint.sh).
if [ "${ORV_WITH_LINT:-0}" = 1 ]; then
  packages+=(clang-tidy clang-format)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
