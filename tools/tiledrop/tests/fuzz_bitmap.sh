#!/bin/sh
# Builds the BMP loader's fuzzer with clang and runs it for about two minutes.
# Every input that ever broke the loader is kept in crashes/ beside this script
# and replayed first; a new one is left in the work directory to be added there.
# usage: fuzz_bitmap.sh CLANGXX TEST_SOURCE_DIR WORK_DIR
set -eu
clangxx=$1
tests=$2
work=$3
src=$tests/..
mkdir -p "$work/corpus" "$work/artifacts"

"$clangxx" -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$src" "$src/bitmap.cpp" "$tests/fuzz_bitmap.cpp" -o "$work/fuzz_bitmap"

for input in "$tests"/crashes/*; do
  [ -f "$input" ] || continue
  "$work/fuzz_bitmap" -runs=1 "$input"
done

# Seeds: well-formed pictures of each depth and header size the loader takes.
cp "$tests"/seeds/*.bmp "$work/corpus/"

"$work/fuzz_bitmap" -max_total_time="${TILEDROP_FUZZ_SECONDS:-120}" -max_len=4096 \
  -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
