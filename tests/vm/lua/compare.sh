#!/bin/sh
# The virtual board's machine side by side with Lua 5.4 on the same three
# algorithms (nested FOR arithmetic, a BYTE-array sieve, recursive SUB calls):
# each BASIC program is compiled by zorvbasic and run by `vboard --run`, its
# twin by lua5.4; both must print the same. Prints the best of three runs of
# each and how many times longer the machine takes.
#   sh tests/vm/lua/compare.sh [BUILD_DIR]     (default: build; needs lua5.4)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
zorvbasic=$build/cli/zorvbasic
vboard=$build/tools/vboard/vboard
command -v lua5.4 >/dev/null || { echo "compare.sh: lua5.4 is not installed (apt-get install lua5.4)" >&2; exit 1; }
[ -x "$zorvbasic" ] && [ -x "$vboard" ] || { echo "compare.sh: build zorvbasic and vboard in $build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# best_ms OUTPUT_FILE COMMAND...: the shortest of three runs, in milliseconds.
best_ms() {
  out=$1
  shift
  best=
  for run in 1 2 3; do
    start=$(now_ms)
    "$@" >"$out"
    took=$(($(now_ms) - start))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}

printf '%-12s %10s %10s %8s\n' program vboard lua5.4 ratio
for name in nested_for sieve recursion; do
  cp "$here/$name.bas" "$work/"
  "$zorvbasic" -b ka -c "$work/$name.bas" >"$work/compile.txt" || { cat "$work/compile.txt"; exit 1; }
  machine=$(best_ms "$work/vboard.out" "$vboard" --run "$work/$name.bai")
  lua=$(best_ms "$work/lua.out" lua5.4 "$here/$name.lua")
  if ! cmp -s "$work/vboard.out" "$work/lua.out"; then
    echo "compare.sh: $name prints differently on vboard and in Lua" >&2
    exit 1
  fi
  ratio=$(awk -v m="$machine" -v l="$lua" 'BEGIN { printf "%.1f", (l > 0 ? m / l : 0) }')
  printf '%-12s %7d ms %7d ms %7sx\n' "$name" "$machine" "$lua" "$ratio"
done
