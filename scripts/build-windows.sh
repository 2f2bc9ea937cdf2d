#!/bin/sh
# Cross-builds the Windows kit with mingw-w64 into build-windows, installs it
# into build-windows/package/zorvbasic-VERSION-windows-x64 and packs that as a
# zip and an NSIS installer beside it.
#   --tests   also build the tests (GoogleTest from Debian's sources)
#   --no-gui  leave out zorvbasicw (and so the wxWidgets build)
# The build-time helpers run through wine, in a prefix of the build folder.
set -e
cd "$(dirname "$0")/.."
tests=OFF
gui=ON
for argument in "$@"; do
    case "$argument" in
        --tests) tests=ON ;;
        --no-gui) gui=OFF ;;
        *) echo "usage: sh scripts/build-windows.sh [--tests] [--no-gui]" >&2; exit 2 ;;
    esac
done
build="${ZORV_WINDOWS_BUILD:-build-windows}"
jobs="${ZORV_JOBS:-$(nproc)}"
mkdir -p "$build"
export WINEPREFIX="${WINEPREFIX:-$(cd "$build" && pwd)/wineprefix}"
export WINEDEBUG=-all

gui_options="-DZORV_GUI=OFF"
if [ "$gui" = ON ]; then
    wx_prefix=$(ZORV_JOBS="$jobs" sh scripts/build-wxwidgets-mingw.sh | tail -n 1)
    gui_options="-DZORV_GUI=ON -DwxWidgets_CONFIG_EXECUTABLE=$wx_prefix/bin/wx-config"
fi
# The editor extension goes into the kit beside the other editor files.
vsix=$(sh scripts/build-vsix.sh "$build/vsix")
# And the web page into the kit's share folder.
JOBS="$jobs" sh scripts/build-web.sh "$build/web" >/dev/null
# shellcheck disable=SC2086 # gui_options holds separate words
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZORV_TESTS="$tests" -DZORV_VSIX="$vsix" \
    -DZORV_WEB_PAGE="$(cd "$build" && pwd)/web" $gui_options >/dev/null
cmake --build "$build" -j "$jobs"

version=$(sed -n 's/^#define ZORV_VERSION "\(.*\)"$/\1/p' "$build/generated/version.h")
name="zorvbasic-$version-windows-x64"
package="$build/package"
rm -rf "$package"
mkdir -p "$package"
cmake --install "$build" --prefix "$package/$name" --strip >/dev/null
(cd "$package" && zip -qr "$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/$package/$name" -DOUTFILE="$PWD/$package/$name-setup.exe" \
    scripts/windows/zorvbasic.nsi
echo "$package/$name.zip"
echo "$package/$name-setup.exe"
