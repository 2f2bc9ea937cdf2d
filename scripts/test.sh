#!/bin/sh
# Builds everything with the sanitizers on and runs the whole test suite:
# the Linux tests, then the Windows kit's (scripts/test-windows.sh).
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build-test -DZORV_SANITIZE=ON -DZORV_WINDOWS_BUILD="$PWD/build-windows" >/dev/null
cmake --build build-test -j "$(nproc)"
ctest --test-dir build-test --output-on-failure -j "$(nproc)" --timeout 900 -LE wine
sh scripts/test-windows.sh
