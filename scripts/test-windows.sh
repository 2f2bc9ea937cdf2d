#!/bin/sh
# The Windows suite, on its own from a fresh clone: cross-builds the Windows
# kit with its tests (scripts/build-windows.sh), runs the portable tests under
# wine through CTest, then the wine tests of a Linux build of its own
# (build-wine), which hold the Windows programs against the Linux ones and
# talk to virtual boards through mapped COM ports. Every wine program runs in
# a temporary prefix.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs="${ZORV_JOBS:-$(nproc)}"
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/zorvwine.XXXXXX")
export WINEPREFIX
export WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

# Wine sets a prefix up on its first use; doing that once here, before the
# build runs its helpers and the tests start wine side by side, keeps them
# from racing to create it.
wineboot --init >/dev/null 2>&1
wineserver -w
ZORV_JOBS="$jobs" sh scripts/build-windows.sh --tests
cmake -S . -B build-wine -DZORV_WINDOWS_BUILD="$PWD/build-windows" >/dev/null
cmake --build build-wine -j "$jobs"
ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 900
ctest --test-dir build-wine --output-on-failure -j "$jobs" --timeout 1800 -L wine
