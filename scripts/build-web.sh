#!/bin/sh
# Builds the web page into one folder (default build-web/page): the compiler
# and the board's machine in WebAssembly with Debian's emscripten, the
# page's JavaScript from npm (web/package-lock.json) bundled by esbuild.
# Serve the folder with any static file server: python3 -m http.server.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build-web/page}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Debian's emscripten finds its JavaScript tools (acorn) among Debian's node modules.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
(cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
emcmake cmake -S "$root/web" -B "$root/build-web/wasm" -DZORV_ROOT="$root" -DWEB_OUT="$out" >/dev/null
cmake --build "$root/build-web/wasm" -j "${JOBS:-4}"
(cd "$root/web" && node bundle.mjs "$out")
# What a browser fetches, compressed as a server would send it.
total=0
for file in "$out"/*.html "$out"/*.css "$out"/*.js "$out"/*.wasm; do
  total=$((total + $(gzip -9 -c "$file" | wc -c)))
done
echo "web page in $out: $total bytes compressed (gzip -9)"
