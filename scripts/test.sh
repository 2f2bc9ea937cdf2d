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
# The packages' build runs beside the test build: each leaves the processors
# idle at times (a long file, the links), which the other fills.
package=""
package_build=""
if [ "$(id -u)" = 0 ]; then
  version=$(sed -n 's/^project(zorvbasic VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  package="$PWD/build-package/zorvbasic_${version}_$(dpkg --print-architecture).deb"
  mkdir -p build-package
  ZORV_JOBS="$jobs" sh scripts/package.sh >build-package/packages.txt 2>build-package/build.log &
  package_build=$!
fi
cmake -S . -B build-test -DZORV_SANITIZE=ON -DZORV_PACKAGE_DEB="$package" >/dev/null
cmake --build build-test -j "$jobs"
if [ -n "$package_build" ]; then
  if ! wait "$package_build"; then
    tail -n 40 build-package/build.log >&2
    echo "the Debian packages were not built (build-package/build.log)" >&2
    exit 1
  fi
  if [ "$(head -n 1 build-package/packages.txt)" != "$package" ]; then
    echo "scripts/package.sh made $(head -n 1 build-package/packages.txt), not $package" >&2
    exit 1
  fi
fi
# Most tests wait on the programs they drive a good part of the time: twice as
# many tests as processors keep the processors busy.
ctest --test-dir build-test --output-on-failure -j "$((jobs * 2))" --timeout 900 -LE wine
