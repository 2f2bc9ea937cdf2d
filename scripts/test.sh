#!/bin/sh
# The Linux suite: builds everything with AddressSanitizer and UBSan and runs
# every CTest test but the Windows kit's (scripts/test-windows.sh runs those):
# unit and end-to-end tests, the fuzzers briefly, and, as root, the Debian
# package's install/remove test.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs="${ZORV_JOBS:-$(nproc)}"
# As root (as on CI) the Debian package is built from a build of its own and
# the package test installs, tries and removes it; otherwise it is skipped.
package=""
[ "$(id -u)" = 0 ] && package=$(sh scripts/package.sh)
cmake -S . -B build-test -DZORV_SANITIZE=ON -DZORV_PACKAGE_DEB="$package" >/dev/null
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 900 -LE wine
