#!/bin/sh
# Builds wxWidgets 3.2 (base and core, static, no bundled image or compression
# libraries) for x86_64-w64-mingw32 from Debian's source package, into a cache
# folder outside the checkout. Prints the install prefix on the last line.
#
# The source comes from the same Debian archive the machine's own apt sources
# name: their entries for this release are copied as deb-src lines into a
# private apt configuration in the cache folder; the machine's apt state is not
# touched.
set -e
cache="${ZORV_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvbasic}"
work="$cache/wxwidgets-mingw"
prefix="$work/install"
host=x86_64-w64-mingw32
jobs="${ZORV_JOBS:-$(nproc)}"

if [ -f "$prefix/.built" ]; then
    echo "$prefix"
    exit 0
fi
mkdir -p "$work"
src="$work/source"

fetch_source() {
    # deb-src entries for this release, taken from the machine's apt sources.
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    apt_dir="$work/apt"
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list"
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$list" ] || continue
        awk -v suite="$codename" '$1 == "deb" {
            for (i = 2; i <= NF; i++) if ($i == suite) { $1 = "deb-src"; print; break }
        }' "$list" >>"$apt_dir/sources.list"
    done
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] || continue
        # One stanza per blank-line separated paragraph; keep those that carry
        # this release as a suite, reduced to that suite and to source packages.
        awk -v suite="$codename" '
            function flush() {
                if (keep && types ~ /(^| )deb( |$)/ && enabled != "no") print stanza "Types: deb-src\nSuites: " suite "\n"
                stanza = ""; keep = 0; types = ""; enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0; next }
            /^Enabled:/ { enabled = tolower($2); next }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) keep = 1; next }
            { stanza = stanza $0 "\n" }
            END { flush() }
        ' "$list" >"$apt_dir/parts/$(basename "$list")"
    done
    if ! grep -qs . "$apt_dir/sources.list" "$apt_dir/parts/"*; then
        echo "no apt source for $codename found in /etc/apt" >&2
        exit 1
    fi
    apt_private() {
        apt-get -q \
            -o Dir::Etc::SourceList="$apt_dir/sources.list" \
            -o Dir::Etc::SourceParts="$apt_dir/parts" \
            -o Dir::State::Lists="$apt_dir/lists" \
            -o Dir::Cache="$apt_dir/cache" \
            -o APT::Sandbox::User="$(id -un)" \
            "$@"
    }
    apt_private update >"$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log" >&2; exit 1; }

    rm -rf "$src"
    mkdir -p "$src"
    (cd "$src" && apt_private source wxwidgets3.2) >"$work/apt-source.log" 2>&1 \
        || { cat "$work/apt-source.log" >&2; exit 1; }
    touch "$src/.fetched"
}

find_tree() {
    find "$src" -mindepth 1 -maxdepth 1 -type d -name 'wxwidgets3.2-*' | head -n 1
}
[ -f "$src/.fetched" ] || fetch_source
tree=$(find_tree)
[ -n "$tree" ] || { echo "no wxWidgets source tree in $src" >&2; exit 1; }

# Windows controls only; everything that would want a third-party library
# (zlib, libpng, expat, PCRE, ...) is switched off: the kit's icons are XPM.
build="$work/build"
rm -rf "$build" "$prefix"
mkdir -p "$build"
cd "$build"
"$tree/configure" \
    --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    CC=$host-gcc-posix CXX=$host-g++-posix \
    --prefix="$prefix" --with-msw --disable-shared --enable-unicode \
    --without-opengl --without-zlib --without-libpng --without-libjpeg \
    --without-libtiff --without-expat --without-regex --without-liblzma \
    --without-libcurl --without-nanosvg \
    --disable-xrc --disable-html --disable-webview \
    --disable-richtext --disable-stc --disable-propgrid --disable-ribbon \
    --disable-aui --disable-mediactrl --disable-webrequest --disable-svg \
    --disable-sockets --disable-protocols --disable-url --disable-fs_inet \
    --disable-tests --disable-compat30 >"$work/configure.log" 2>&1 \
    || { tail -n 40 "$work/configure.log" >&2; exit 1; }
make -j"$jobs" >"$work/make.log" 2>&1 || { tail -n 40 "$work/make.log" >&2; exit 1; }
make install >"$work/install.log" 2>&1 || { tail -n 40 "$work/install.log" >&2; exit 1; }
touch "$prefix/.built"
echo "$prefix"
