#!/bin/sh
# Builds the compiler's and the image loader's libFuzzer targets with clang
# in a build of their own, and runs one of them for a short while
# (ZORV_FUZZ_SECONDS, 20 by default). Every input that ever made a fuzzer
# fail is kept in crashes/NAME/ beside this script and replayed first; a new
# one is left in WORK_DIR/NAME/artifacts/, to be added there once fixed.
# usage: run_fuzzers.sh build CMAKE CLANG CLANGXX SOURCE_DIR WORK_DIR
#        run_fuzzers.sh compile|image ZORVBASIC SOURCE_DIR WORK_DIR
set -eu
name=$1

if [ "$name" = build ]; then
  cmake=$2
  work=$6
  mkdir -p "$work"
  "$cmake" -S "$5" -B "$work/build" -DZORV_FUZZ=ON -DZORV_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$3" -DCMAKE_CXX_COMPILER="$4" >"$work/configure.log"
  "$cmake" --build "$work/build" --target fuzz_compile fuzz_image -j 2 >"$work/build.log" ||
    { tail -n 40 "$work/build.log"; exit 1; }
  exit 0
fi

zorvbasic=$2
src=$3
work=$4
fuzzer=$work/build/tests/fuzz/fuzz_$name
run=$work/$name
rm -rf "$run"
# A temporary folder of the run's own, which the fuzzer must leave empty.
mkdir -p "$run/corpus" "$run/artifacts" "$run/seeds" "$run/tmp"

for input in "$src/tests/fuzz/crashes/$name"/*; do
  [ -f "$input" ] || continue
  TMPDIR="$run/tmp" "$fuzzer" -runs=1 "$input"
done

# Seeds: the examples and the end-to-end programs, as sources or as the
# images zorvbasic makes of them (compiled in a copy, with the library they include).
cp "$src"/examples/*.bas "$src"/tests/e2e/programs/*.bas "$run/seeds/"
if [ "$name" = compile ]; then
  cp "$run"/seeds/*.bas "$run/corpus/"
else
  (cd "$run/seeds" && for source in *.bas; do "$zorvbasic" -b za -c "$source" >/dev/null || true; done)
  cp "$run"/seeds/*.bai "$run/corpus/"
fi

(cd "$run" && TMPDIR="$run/tmp" "$fuzzer" -max_total_time="${ZORV_FUZZ_SECONDS:-20}" -max_len=4096 -timeout=30 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus")
if [ -n "$(ls -A "$run/tmp")" ]; then
  echo "the fuzzer left files in its temporary folder:" >&2
  ls -A "$run/tmp" >&2
  exit 1
fi
