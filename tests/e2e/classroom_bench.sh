#!/bin/sh
# One image to eight boards against one board, side by side: both through
# zorvbasic to paced virtual boards (the time a real line and chip take),
# best of three rounds each, taking turns; prints both times and the ratio.
#   sh tests/e2e/classroom_bench.sh [BUILD_DIR] [BOARD]
set -e
build=${1:-build}
board=${2:-ka}
zorvbasic="$build/cli/zorvbasic"
vboard="$build/tools/vboard/vboard"
work=$(mktemp -d)
trap 'kill $one $eight 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

# A program of about ten kilobytes, so that the line time dominates.
{
    echo 'OPTION target = "kvx"'
    i=0
    while [ $i -lt 400 ]; do echo "PRINT \"classroom line $i\""; i=$((i + 1)); done
} >"$work/prog.bas"
"$zorvbasic" -b "$board" -c "$work/prog.bas" >/dev/null

"$vboard" -b "$board" --pace --link "$work/one" >/dev/null &
one=$!
"$vboard" -b "$board" --pace --boards 8 --link "$work/room" >/dev/null &
eight=$!
while [ ! -e "$work/one" ] || [ ! -e "$work/room-8" ]; do sleep 0.1; done
ports=""
for n in 1 2 3 4 5 6 7 8; do ports="$ports -p $work/room-$n"; done

seconds() { python3 -c 'import sys,time,subprocess; t=time.monotonic(); subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); print(time.monotonic()-t)' "$@"; }
best_one=999; best_eight=999
for round in 1 2 3; do
    # The boards' boot loaders wait a second after each open; let them settle.
    sleep 1.5
    t=$(seconds "$zorvbasic" -b "$board" -p "$work/one" "$work/prog.bai")
    best_one=$(python3 -c "print(min($best_one, $t))")
    sleep 1.5
    # shellcheck disable=SC2086 # ports holds separate words
    t=$(seconds "$zorvbasic" -b "$board" $ports "$work/prog.bai")
    best_eight=$(python3 -c "print(min($best_eight, $t))")
done
python3 -c "print('one board: %.2f s, eight boards: %.2f s, ratio %.2f' % ($best_one, $best_eight, $best_eight / $best_one))"
