#!/bin/sh
# Builds everything with the sanitizers on and runs the whole test suite.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
# As root (as on CI) the Debian package is built from a build of its own and
# the package test installs, tries and removes it; otherwise it is skipped.
package=""
[ "$(id -u)" = 0 ] && package=$(sh scripts/package.sh)
cmake -S . -B build-test -DZORV_SANITIZE=ON -DZORV_PACKAGE_DEB="$package" >/dev/null
cmake --build build-test -j "$(nproc)"
ctest --test-dir build-test --output-on-failure -j "$(nproc)" --timeout 900
