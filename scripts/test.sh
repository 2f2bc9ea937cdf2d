#!/bin/sh
# Builds everything with the sanitizers on and runs the whole test suite:
# the Linux tests, then the Windows kit's (scripts/test-windows.sh).
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
# As root (as on CI) the Debian packages are built from a build of their own
# and the package test judges, installs, tries and removes them; otherwise it
# is skipped. The test is given zorvbasic's and finds zorvbasic-gui's beside it.
package=""
if [ "$(id -u)" = 0 ]; then
  packages=$(sh scripts/package.sh)
  package=$(echo "$packages" | head -n 1)
fi
cmake -S . -B build-test -DZORV_SANITIZE=ON -DZORV_PACKAGE_DEB="$package" \
    -DZORV_WINDOWS_BUILD="$PWD/build-windows" >/dev/null
cmake --build build-test -j "$(nproc)"
ctest --test-dir build-test --output-on-failure -j "$(nproc)" --timeout 900 -LE wine
sh scripts/test-windows.sh
