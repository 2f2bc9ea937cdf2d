#!/bin/sh
# The virtual board's machine side by side with Lua 5.4 (and LuaJIT's
# interpreter, `luajit -joff`, where it is installed) on the same programs:
# each BASIC program is compiled by zorvbasic and run by `vboard --run`, its
# twin NAME.lua by the peers; all must print the same. The runs are
# interleaved (machine, Lua, LuaJIT, machine, ...) so that a change in the
# machine's load falls on all alike; each figure is the median of ROUNDS runs
# in milliseconds of processor time where `perf stat` can count it (a busy
# machine stretches wall-clock time unevenly), else of wall-clock time. Each
# ratio is the median over the rounds of the machine's time over the peer's in
# the same round (below 1: the machine is faster); the machine's times include
# its process start-up, as the peers' do.
#   sh tests/vm/lua/compare.sh [BUILD_DIR [ROUNDS]]   (default: build 7; needs lua5.4)
#   PROGRAMS="deep calls" sh tests/vm/lua/compare.sh  runs only those
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
rounds=${2:-7}
zorvbasic=$build/cli/zorvbasic
vboard=$build/tools/vboard/vboard
command -v lua5.4 >/dev/null || { echo "compare.sh: lua5.4 is not installed (apt-get install lua5.4)" >&2; exit 1; }
[ -x "$zorvbasic" ] && [ -x "$vboard" ] || { echo "compare.sh: build zorvbasic and vboard in $build first" >&2; exit 1; }
luajit=
if command -v luajit >/dev/null; then luajit=luajit; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_us() { echo $(($(date +%s%N) / 1000)); }

clock=wall-clock
if perf stat -x, -e task-clock -o "$work/probe.txt" true 2>/dev/null && grep -q task-clock "$work/probe.txt"; then
  clock=processor
fi

# timed RUNNER OUTPUT COMMAND...: appends the run's microseconds to $work/RUNNER.times.
timed() {
  runner=$1 out=$2
  shift 2
  if [ "$clock" = processor ]; then
    perf stat -x, -e task-clock -o "$work/perf.txt" "$@" >"$out"
    awk -F, '/task-clock/ { printf "%d\n", $1 * 1000 }' "$work/perf.txt" >>"$work/$runner.times"
  else
    start=$(now_us)
    "$@" >"$out"
    echo $(($(now_us) - start)) >>"$work/$runner.times"
  fi
}

median_ms() { sort -n "$work/$1.times" | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'; }
# The median over the rounds of the machine's time over the peer's in the same round.
ratio() {
  paste "$work/vboard.times" "$work/$1.times" | awk '{ print ($2 > 0 ? $1 / $2 : 0) }' | sort -n |
    awk '{ r[NR] = $1 } END { printf "%.2f", r[int((NR + 1) / 2)] }'
}

echo "median $clock time of $rounds interleaved runs each"
if [ -n "$luajit" ]; then
  printf '%-11s %11s %11s %13s %8s %8s\n' program vboard lua5.4 'luajit -joff' 'vs lua' 'vs jit'
else
  printf '%-11s %11s %11s %8s\n' program vboard lua5.4 'vs lua'
fi
for name in ${PROGRAMS:-nested_for sieve bubble fib deep strings plot calls}; do
  cp "$here/$name.bas" "$work/"
  "$zorvbasic" -b ka -c "$work/$name.bas" >"$work/compile.txt" || { cat "$work/compile.txt"; exit 1; }
  rm -f "$work"/*.times
  round=0
  while [ "$round" -lt "$rounds" ]; do
    timed vboard "$work/vboard.out" "$vboard" --run "$work/$name.bai"
    timed lua "$work/lua.out" lua5.4 "$here/$name.lua"
    [ -z "$luajit" ] || timed luajit "$work/luajit.out" "$luajit" -joff "$here/$name.lua"
    round=$((round + 1))
  done
  for peer in lua ${luajit:+luajit}; do
    if ! cmp -s "$work/vboard.out" "$work/$peer.out"; then
      echo "compare.sh: $name prints differently on vboard and in $peer:" >&2
      cat "$work/vboard.out" "$work/$peer.out" >&2
      exit 1
    fi
  done
  machine=$(median_ms vboard) lua=$(median_ms lua)
  if [ -n "$luajit" ]; then
    jit=$(median_ms luajit)
    printf '%-11s %8s ms %8s ms %10s ms %7sx %7sx\n' "$name" "$machine" "$lua" "$jit" \
      "$(ratio lua)" "$(ratio luajit)"
  else
    printf '%-11s %8s ms %8s ms %7sx\n' "$name" "$machine" "$lua" "$(ratio lua)"
  fi
done
