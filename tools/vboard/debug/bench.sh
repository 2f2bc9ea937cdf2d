#!/bin/sh
# The debugger's speed beside vboard --run on the machine's benchmark
# programs: under `vboard --debug` with no breakpoint the program runs the
# machine's fast loop; with a breakpoint (here on the program's last line,
# reached once) every instruction is observed. Prints the best of three runs
# of each and the speed under the debugger as a share of --run's.
#   sh tools/vboard/debug/bench.sh [BUILD_DIR]     (default: build)
set -e
programs=$(cd "$(dirname "$0")/../../../tests/vm/lua" && pwd)
build=${1:-build}
zorvbasic=$build/cli/zorvbasic
vboard=$build/tools/vboard/vboard
[ -x "$zorvbasic" ] && [ -x "$vboard" ] || { echo "bench.sh: build zorvbasic and vboard in $build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# best_ms COMMANDS_FILE COMMAND...: the shortest of three runs in milliseconds,
# with the file on standard input.
best_ms() {
  commands=$1
  shift
  best=
  for run in 1 2 3; do
    start=$(now_ms)
    "$@" <"$commands" >"$work/out.txt"
    took=$(($(now_ms) - start))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}

share() { awk -v run="$1" -v other="$2" 'BEGIN { printf "%.2f", (other > 0 ? run / other : 0) }'; }

printf '%-12s %8s %8s %6s %14s %6s\n' program "--run" "--debug" share "--debug+break" share
: >"$work/empty.txt"
printf 'run\nquit\n' >"$work/run.txt"
for source in "$programs"/*.bas; do
  name=$(basename "$source" .bas)
  cp "$source" "$work/"
  "$zorvbasic" -b ka -c "$work/$name.bas" >"$work/compile.txt" || { cat "$work/compile.txt"; exit 1; }
  printf 'break %s\nrun\ncontinue\nquit\n' "$(wc -l <"$work/$name.bas")" >"$work/break.txt"
  run=$(best_ms "$work/empty.txt" "$vboard" --run "$work/$name.bai")
  debug=$(best_ms "$work/run.txt" "$vboard" --debug "$work/$name.bai")
  grep -q "Program exited normally" "$work/out.txt" || { echo "bench.sh: $name did not end under the debugger" >&2; cat "$work/out.txt"; exit 1; }
  observed=$(best_ms "$work/break.txt" "$vboard" --debug "$work/$name.bai")
  grep -q "Breakpoint 1," "$work/out.txt" || { echo "bench.sh: $name did not stop at its last line" >&2; cat "$work/out.txt"; exit 1; }
  printf '%-12s %6sms %6sms %6s %12sms %6s\n' "$name" "$run" "$debug" "$(share "$run" "$debug")" "$observed" "$(share "$run" "$observed")"
done
echo "share: the speed under the debugger as a part of --run's (1.00: the same speed)"
