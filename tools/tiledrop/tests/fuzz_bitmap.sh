#!/bin/sh
# Builds the picture loader's fuzzer with clang (libpng's checksums switched
# off, so that mutated PNG data reach the decoder) and runs it for
# TILEDROP_FUZZ_SECONDS, 10 unless set: long enough for the CI run to catch a
# crash near the seeds; set it higher for a real search.
# Every input that ever broke the loader is kept in crashes/ beside this script
# and replayed first; a new one is left in the work directory to be added there.
# usage: fuzz_bitmap.sh CLANGXX TEST_SOURCE_DIR WORK_DIR
set -eu
clangxx=$1
tests=$2
work=$3
src=$tests/..
files=$src/../../files
mkdir -p "$work/corpus" "$work/artifacts"

"$clangxx" -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DTILEDROP_FUZZING -DZORV_DATA_DIR='""' -I "$src" -I "$files" "$src/bitmap.cpp" "$src/png_picture_libpng.cpp" \
  "$files/kit_data.cpp" "$tests/fuzz_bitmap.cpp" -lpng -o "$work/fuzz_bitmap"

for input in "$tests"/crashes/*; do
  [ -f "$input" ] || continue
  "$work/fuzz_bitmap" -runs=1 "$input"
done

# Seeds: well-formed pictures of each form the loader takes.
cp "$tests"/seeds/* "$work/corpus/"

"$work/fuzz_bitmap" -max_total_time="${TILEDROP_FUZZ_SECONDS:-10}" -max_len=4096 \
  -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
