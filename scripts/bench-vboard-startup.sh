#!/bin/sh
# vboard's start-up side by side with `true` and `zorvbasic --version`:
# builds the benchmark in BUILD (default: build, best configured as a
# Release build without sanitizers) and prints the medians and the ratios.
# Usage: sh scripts/bench-vboard-startup.sh [BUILD [ROUNDS]]
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j "$(nproc)" --target vboard_startup_benchmark >&2
"$build"/tools/vboard/tests/vboard_startup_benchmark "${2:-300}"
