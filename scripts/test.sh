#!/bin/sh
# The Linux suite: builds everything with AddressSanitizer and UBSan and runs
# every CTest test but the Windows kit's (scripts/test-windows.sh runs those):
# unit and end-to-end tests, the fuzzers briefly, and, as root, the Debian
# package's install/remove test.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs="${ZORV_JOBS:-$(nproc)}"
# As root (as on CI) the Debian packages are built from a build of their own
# and the package test judges, installs, tries and removes them; otherwise it
# is skipped. The test is given zorvbasic's and finds zorvbasic-gui's beside it.
package=""
if [ "$(id -u)" = 0 ]; then
  packages=$(sh scripts/package.sh)
  package=$(echo "$packages" | head -n 1)
fi
cmake -S . -B build-test -DZORV_SANITIZE=ON -DZORV_PACKAGE_DEB="$package" >/dev/null
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 900 -LE wine
