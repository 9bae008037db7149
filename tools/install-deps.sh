#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests, (with --bench) the side-by-side
# benchmark, (with --windows) the Windows cross-build and its check under Wine, (with --fuzz)
# the fuzz targets and sanitizer builds and (with --screenshot) the README's screenshot need.
# Safe to run again: it only calls apt when something is missing.
set -euo pipefail

packages=(
    juce-modules-source juce-tools
    g++ cmake make pkg-config
    libasound2-dev libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev
    libflac-dev libvorbis-dev libjpeg-dev libpng-dev zlib1g-dev libcurl4-openssl-dev
    libgtest-dev libbenchmark-dev liblilv-dev
    lv2-dev sordi
    xvfb xauth xdotool fonts-dejavu-core
    dpkg-dev lintian help2man
)

if [[ "${1:-}" == "--bench" ]]; then
    # The open-source reverbs the benchmark compares against, as LV2 plug-ins, and valgrind
    # for its instruction counts (its headers are needed when corvane-compare is built).
    packages+=(dragonfly-reverb-lv2 guitarix-lv2 x42-plugins lilv-utils valgrind)
fi

if [[ "${1:-}" == "--fuzz" ]]; then
    # clang with libFuzzer and the sanitizer run-times, and the symbolizer for their reports.
    packages+=(clang-14 libclang-rt-14-dev llvm-14)
fi

if [[ "${1:-}" == "--screenshot" ]]; then
    # import grabs the editor from the virtual screen; convert makes the palette PNG.
    packages+=(imagemagick)
fi

windows=0
if [[ "${1:-}" == "--windows" ]]; then
    # MinGW-w64 with POSIX threads, its zlib, Wine to run the results, dpkg-dev for
    # "apt-get source" of the image codecs that Debian ships no MinGW build of, and NSIS for
    # the installer.
    packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 dpkg-dev flac
               imagemagick nsis)
    windows=1
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

# The Windows build compiles libpng and libjpeg-turbo from Debian's own source packages.
need_update=0
if ((windows)) && ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "Adding Debian's source packages to apt's sources"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-sources.sources >/dev/null
    need_update=1
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0 || need_update)); then
    "${sudo_cmd[@]}" apt-get update -qq
fi
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
