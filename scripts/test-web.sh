#!/bin/sh
# The web page's suite: builds the page (scripts/build-web.sh) and the
# native compiler and vboard the tests compare with, then runs the browser
# tests of tests/web in Debian's headless chromium.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs="${ZORV_JOBS:-4}"
JOBS=$jobs sh scripts/build-web.sh build-web/page
cmake -S . -B build-web/native -DZORV_GUI=OFF -DZORV_TESTS=OFF >/dev/null
cmake --build build-web/native -j "$jobs" --target zorvbasic vboard
# Debian's python3, which has python3-selenium. The tests find the native
# programs in ZORV_BIN and the page in WEB_OUT.
root=$(pwd)
cd tests/web
ZORV_BIN="$root/build-web/native" WEB_OUT="$root/build-web/page" \
  /usr/bin/python3 -m unittest discover -v -p 'test_*.py'
