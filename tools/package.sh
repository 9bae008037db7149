#!/usr/bin/env bash
# Builds the packages users install, into dist/:
#   corvane-reverb_<version>_amd64.deb          (CPack, checked with lintian)
#   Corvane-Reverb-<version>-win64-setup.exe    (NSIS, from the MinGW cross-build)
#   SHA256SUMS                                   (of the packages in dist/)
# The Debian package is built in its own Release folder (default build-package/) with
# Debian's hardening flags, without tests, and reproducibly: SOURCE_DATE_EPOCH is the commit's
# time unless set, and no path of the build machine goes into the binaries. Installs what it
# needs first (tools/install-deps.sh).
# Usage: tools/package.sh [--deb|--windows] [--build-dir DIR]   (default: both packages)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dist="$root/dist"
make_deb=1
make_windows=1
build_dir="$root/build-package"
while (($# > 0)); do
    case "$1" in
        --deb) make_windows=0 ;;
        --windows) make_deb=0 ;;
        --build-dir) build_dir="$2"; shift ;;
        *) echo "usage: tools/package.sh [--deb|--windows] [--build-dir DIR]" >&2; exit 2 ;;
    esac
    shift
done
mkdir -p "$dist" "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)"
fi
export SOURCE_DATE_EPOCH

if ((make_deb)); then
    "$root/tools/install-deps.sh"
    # Debian's hardening flags (fortified functions, stack protector, read-only relocations
    # bound at load time); sources and build folder recorded by relative names.
    compile_flags="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection"
    compile_flags+=" -ffile-prefix-map=$root=. -ffile-prefix-map=$build_dir=build"
    link_flags="-Wl,-z,relro -Wl,-z,now"
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
        -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_TOOLS=ON \
        -DCMAKE_C_FLAGS="$compile_flags" -DCMAKE_CXX_FLAGS="$compile_flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$link_flags" -DCMAKE_SHARED_LINKER_FLAGS="$link_flags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$link_flags" -DCMAKE_SKIP_RPATH=ON >/dev/null
    cmake --build "$build_dir" -j"$(nproc)"
    rm -rf "$build_dir/packages"
    (cd "$build_dir" && cpack -G DEB -B "$build_dir/packages" >/dev/null)
    deb="$(find "$build_dir/packages" -maxdepth 1 -name 'corvane-reverb_*.deb')"
    echo "== lintian $(basename "$deb")"
    lintian --show-overrides "$deb" || true
    lintian --fail-on error,warning "$deb" >/dev/null
    cp "$deb" "$dist/"
fi

if ((make_windows)); then
    "$root/tools/build-windows.sh"
    cmake --build "$root/build-windows" --target corvane_installer
    cp "$root"/build-windows/Corvane-Reverb-*-win64-setup.exe "$dist/"
fi

(cd "$dist" && shopt -s nullglob && sha256sum -- *.deb *.exe >SHA256SUMS)
echo "== $dist"
(cd "$dist" && ls -l && cat SHA256SUMS)
