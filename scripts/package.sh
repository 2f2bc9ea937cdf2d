#!/bin/sh
# Builds the Debian packages: a build of its own (no sanitizers, installed
# under /usr) in build-package, packed by CPack, one package a component.
# Prints the packages' paths, one a line, zorvbasic's first.
set -e
cd "$(dirname "$0")/.."
# The editor extension goes into the package beside the other editor files.
vsix=$(sh scripts/build-vsix.sh build-package/vsix)
# And the web page into the kit's data folder.
JOBS="${ZORV_JOBS:-$(nproc)}" sh scripts/build-web.sh build-package/web >&2
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DZORV_SANITIZE=OFF -DZORV_TESTS=OFF -DZORV_VSIX="$vsix" -DZORV_WEB_PAGE="$PWD/build-package/web" >&2
cmake --build build-package -j "${ZORV_JOBS:-$(nproc)}" >&2
rm -f build-package/zorvbasic*.deb
(cd build-package && cpack -G DEB >&2)
ls "$PWD"/build-package/zorvbasic_*.deb
ls "$PWD"/build-package/zorvbasic-*.deb 2>/dev/null || true
