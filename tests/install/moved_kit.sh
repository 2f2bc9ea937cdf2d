#!/bin/sh
# Installs the built kit into a prefix other than the configured one, moves
# the installed tree, and runs its programs from an unrelated folder: they
# must find the include library and the default palette relative to
# themselves, not at the prefix compiled in.
# usage: moved_kit.sh CMAKE BUILD_DIR WORK_DIR CONFIGURED_DATA_DIR
set -eu
cmake=$1
build=$2
work=$3
configured=$4
rm -rf "$work"
mkdir -p "$work/elsewhere"
"$cmake" --install "$build" --prefix "$work/installed" >"$work/install.log"
mv "$work/installed" "$work/moved"
kit=$(cd "$work/moved" && pwd -P)
data=$kit/share/zorvbasic
case "$configured" in
  "$kit"*) echo "the configured data folder lies in the test's own tree"; exit 1 ;;
esac
fail() {
  echo "$1"
  exit 1
}

# A mark that only the moved tree's copy of the library holds, so that a
# library installed at the configured prefix cannot pass for it.
printf 'DEF MOVED_KIT = 42\n' >>"$data/include/mathlib.bas"
cd "$work/elsewhere"
printf 'OPTION target = "kvx"\nINCLUDE "mathlib.bas"\nPRINT MAX(MOVED_KIT, GCD(12, 18))\n' >prog.bas
"$kit/bin/zorvbasic" -b za -c prog.bas >compile.log || fail "compile failed: $(cat compile.log)"
printed=$("$kit/bin/vboard" --run prog.bai </dev/null | tr -d '\r')
[ "$printed" = "42" ] || fail "the program printed: $printed"

# A name found nowhere is reported with the moved kit's folder first.
printf 'OPTION target = "kvx"\nINCLUDE "nolib.bas"\n' >missing.bas
if "$kit/bin/zorvbasic" -b za -c missing.bas >missing.log; then fail "a missing include compiled"; fi
grep -q "^  looked in: nolib.bas, $data/include/nolib.bas, " missing.log ||
  fail "unexpected report: $(cat missing.log)"

# The default palette: -V names the palette file each run read.
cp "$data/kvx_default_NTSC_palette_192x1.bmp" picture.bmp
"$kit/bin/tiledrop" picture.bmp -W8 -H1 -V >tiles.txt 2>tiles.err || fail "tiledrop: $(cat tiles.err)"
grep -q "^filename:$data/kvx_default_NTSC_palette_192x1.bmp $" tiles.txt ||
  fail "the palette came from elsewhere: $(grep filename: tiles.txt)"
grep -q "0x" tiles.txt || fail "no tile data: $(cat tiles.txt)"
echo "moved kit at $kit works from $(pwd)"
