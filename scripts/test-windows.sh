#!/bin/sh
# The Windows kit: cross-builds it with its tests (scripts/build-windows.sh),
# runs the portable tests under wine through CTest, then the Linux build's
# wine tests (build-test, configured by scripts/test.sh), which hold the
# Windows programs against the Linux ones and talk to virtual boards
# through mapped COM ports. Every wine program runs in a temporary prefix.
set -e
cd "$(dirname "$0")/.."
jobs="${ZORV_JOBS:-$(nproc)}"
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/zorvwine.XXXXXX")
export WINEPREFIX
export WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

ZORV_JOBS="$jobs" sh scripts/build-windows.sh --tests
# Wine sets a prefix up on its first use; doing that once here, before the
# tests start wine side by side, keeps them from racing to create it.
wineboot --init >/dev/null 2>&1
wineserver -w
ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 900
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 1800 -L wine
