#!/bin/sh
# Program board's browser test on its own: builds zorvbasic and vboard (the
# console side it is compared with), the page (or, in a tree without
# scripts/build-web.sh, the serial WebAssembly modules alone), and runs
# tests/web/test_serial.py in Debian's headless Chromium.
#   ZORV_BUILD  native build folder (default build-web/native)
#   WEB_OUT     folder for the WebAssembly modules (default build-web/serial-page)
#   ZORV_JOBS   build jobs (default 4)
set -e
cd "$(dirname "$0")/../.."
root=$(pwd)
native="${ZORV_BUILD:-$root/build-web/native}"
out="${WEB_OUT:-$root/build-web/serial-page}"
jobs="${ZORV_JOBS:-4}"
cmake -S . -B "$native" -DZORV_SANITIZE=OFF -DZORV_TESTS=OFF -DZORV_GUI=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target zorvbasic vboard >/dev/null
# Emscripten's JavaScript tools need Debian's node modules, which a Node.js
# from elsewhere does not look for by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
if [ -f scripts/build-web.sh ]; then
  JOBS="$jobs" sh scripts/build-web.sh "$out" >/dev/null
else
  emcmake cmake -S web -B "$root/build-web/serial-wasm" -DZORV_ROOT="$root" -DWEB_OUT="$out" >/dev/null
  cmake --build "$root/build-web/serial-wasm" -j "$jobs" --target serial_download serial_double >/dev/null
fi
ZORV_BUILD="$native" WEB_OUT="$out" /usr/bin/python3 tests/web/test_serial.py -v
