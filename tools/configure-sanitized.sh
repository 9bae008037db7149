#!/usr/bin/env bash
# Configures a sanitized clang build of everything but the benchmarks, for
# tools/run-sanitizers.sh and tools/run-fuzz.sh. Usage: tools/configure-sanitized.sh asan|tsan
#   asan: build-asan/, AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer is part of
#         ASan), with libFuzzer's coverage so the same library also serves the fuzz targets
#   tsan: build-tsan/, ThreadSanitizer
# Optimised (-O1) with line tables, so reports name files and lines.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-}" in
    asan) sanitize="-fsanitize=address,undefined" coverage="-fsanitize=fuzzer-no-link" fuzz=ON ;;
    tsan) sanitize="-fsanitize=thread" coverage="" fuzz=OFF ;;
    *) echo "usage: $0 asan|tsan" >&2; exit 2 ;;
esac

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

flags="-gline-tables-only -fno-omit-frame-pointer $sanitize $coverage"
# The plug-in module leaves the sanitizer run-time to the program that loads it (clang links the
# run-time only into programs); JUCE links plug-ins with --no-undefined, which -z undefs undoes.
cmake -S "$root" -B "$root/build-$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
    -DCMAKE_MODULE_LINKER_FLAGS="$sanitize -Wl,-z,undefs" \
    -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_FUZZ="$fuzz" >/dev/null
