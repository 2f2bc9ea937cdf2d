#!/bin/sh
# Builds the kit, starts a virtual board, compiles an example, downloads it to
# the board and shows what the program prints in the console terminal.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target zorvbasic vboard
example=${1:-examples/loop.bas}
# The board of the example's family: a Zorvandel board for a Zorvandel program, else a KVX one.
if grep -qi '^OPTION target = "zorvandel"' "$example"; then board_code=za; else board_code=ka; fi
work=$(mktemp -d)
trap 'kill $board 2>/dev/null; wait $board 2>/dev/null; rm -rf "$work"' EXIT
build/tools/vboard/vboard -b "$board_code" --link "$work/port" >"$work/board.log" 2>&1 &
board=$!
while [ ! -e "$work/port" ]; do sleep 0.1; done
echo "virtual board on $(readlink "$work/port"); running $example for 6 seconds (Ctrl+C ends it sooner):"
timeout -s INT 6 build/cli/zorvbasic -b "$board_code" -p "$work/port" -t "$example" </dev/null || true
