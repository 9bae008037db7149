#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite under CTest.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"

"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$build_dir"
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)"
