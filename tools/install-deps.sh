#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and (with --bench) the side-by-side
# benchmark need. Safe to run again: it only calls apt when something is missing.
set -euo pipefail

packages=(
    juce-modules-source juce-tools
    g++ cmake make pkg-config
    libasound2-dev libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev
    libflac-dev libvorbis-dev libjpeg-dev libpng-dev zlib1g-dev libcurl4-openssl-dev
    libgtest-dev libbenchmark-dev liblilv-dev
    xvfb xauth xdotool fonts-dejavu-core
)

if [[ "${1:-}" == "--bench" ]]; then
    # The open-source reverbs the benchmark compares against, as LV2 plug-ins.
    packages+=(dragonfly-reverb-lv2 guitarix-lv2 x42-plugins lilv-utils)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
