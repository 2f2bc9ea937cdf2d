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
# the same round (below 1: the machine is faster). The times are whole
# processes, start-up included; the `net` ratios take off each runner's time
# for an empty program (the first row), which leaves the work of the program.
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
# ratio PEER [MACHINE_START PEER_START]: the median over the rounds of the
# machine's time over the peer's in the same round, each less its start-up
# time when given (in ms).
ratio() {
  paste "$work/vboard.times" "$work/$1.times" |
    awk -v ms="${2:-0}" -v ps="${3:-0}" '{ m = $1 / 1000 - ms; p = $2 / 1000 - ps; print (p > 0 ? m / p : 0) }' |
    sort -n | awk '{ r[NR] = $1 } END { printf "%.2f", r[int((NR + 1) / 2)] }'
}

echo "median $clock time of $rounds interleaved runs each; net: less each runner's time for the empty program"
if [ -n "$luajit" ]; then
  printf '%-11s %11s %11s %13s %8s %8s %8s %8s\n' program vboard lua5.4 'luajit -joff' 'vs lua' net 'vs jit' net
else
  printf '%-11s %11s %11s %8s %8s\n' program vboard lua5.4 'vs lua' net
fi
for name in empty ${PROGRAMS:-nested_for sieve bubble fib deep strings plot calls}; do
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
  [ -z "$luajit" ] || jit=$(median_ms luajit)
  if [ "$name" = empty ]; then
    machine_start=$machine lua_start=$lua jit_start=${jit:-0}
    net_lua=- net_jit=-
  else
    net_lua=$(ratio lua "$machine_start" "$lua_start")x
    [ -z "$luajit" ] || net_jit=$(ratio luajit "$machine_start" "$jit_start")x
  fi
  if [ -n "$luajit" ]; then
    printf '%-11s %8s ms %8s ms %10s ms %7sx %8s %7sx %8s\n' "$name" "$machine" "$lua" "$jit" \
      "$(ratio lua)" "$net_lua" "$(ratio luajit)" "$net_jit"
  else
    printf '%-11s %8s ms %8s ms %7sx %8s\n' "$name" "$machine" "$lua" "$(ratio lua)" "$net_lua"
  fi
done
