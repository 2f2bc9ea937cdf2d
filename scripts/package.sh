#!/bin/sh
# Builds the Debian package: a build of its own (no sanitizers, installed
# under /usr) in build-package, packed by CPack. Prints the package's path.
set -e
cd "$(dirname "$0")/.."
# The editor extension goes into the package beside the other editor files.
vsix=$(sh scripts/build-vsix.sh build-package/vsix)
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DZORV_SANITIZE=OFF -DZORV_VSIX="$vsix" >&2
cmake --build build-package -j "$(nproc)" >&2
(cd build-package && cpack -G DEB >&2)
ls "$PWD"/build-package/zorvbasic_*.deb
