#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 ("Corvane Reverb.vst3"), corvane-render.exe and
# corvane-decay.exe with Debian's MinGW-w64, in Release, with ccache. Installs what it needs
# first (tools/install-deps.sh --windows). Debian ships no MinGW libpng or libjpeg, which JUCE's
# image loaders need, so they are built once from Debian's own source packages into
# BUILD_DIR/codecs (sources in BUILD_DIR/codecs/src, never in the repository).
# Usage: tools/build-windows.sh [BUILD_DIR]      (default: build-windows/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(mkdir -p "${1:-$root/build-windows}" && cd "${1:-$root/build-windows}" && pwd)"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
codecs="$build_dir/codecs"
jobs="$(nproc)"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

"$root/tools/install-deps.sh" --windows

# Static libpng and libjpeg for MinGW from a Debian source package: fetched (with Debian's
# patches applied) and built once; a later run reuses the installed prefix.
build_codec() {
    local package="$1" marker="$2"
    shift 2
    [[ -f "$codecs/$marker" ]] && return 0
    echo "Building $package for Windows"
    mkdir -p "$codecs/src"
    (cd "$codecs/src" && rm -rf "$package"-*/ && apt-get source -qq "$package" >/dev/null 2>&1 ||
        { echo "apt-get source $package failed" >&2; exit 1; })
    local source_dir
    source_dir="$(find "$codecs/src" -mindepth 1 -maxdepth 1 -type d -name "$package*" | head -n 1)"
    cmake -S "$source_dir" -B "$codecs/build-$package" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$codecs" "${launcher[@]}" "$@" >/dev/null
    cmake --build "$codecs/build-$package" -j"$jobs" >/dev/null
    cmake --install "$codecs/build-$package" >/dev/null
    if [[ "$package" == libjpeg-turbo ]]; then
        # JUCE's JPEG loader includes libjpeg's internal header too, as Debian's libjpeg-dev
        # has it, and includes jpeglib.h inside a namespace of its own after <windows.h>:
        # libjpeg's "boolean" (unsigned char, as rpcndr.h's) must then be declared there too,
        # not skipped because rpcndr.h has declared it globally.
        cp "$source_dir/jpegint.h" "$codecs/include/"
        sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* boolean declared even after rpcndr.h */|' \
            "$codecs/include/jconfig.h"
    fi
}

build_codec libpng1.6 lib/libpng16.a \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
build_codec libjpeg-turbo lib/libjpeg.a \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF -DCORVANE_WINDOWS_CODECS="$codecs" \
    "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j"$jobs" --target CorvaneReverb_VST3 corvane-render corvane-decay corvane-hostview corvane-vst3info

echo "Windows bundle: $build_dir/CorvaneReverb_artefacts/Release/VST3/Corvane Reverb.vst3"
