#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the plug-in into ~/.vst3 and renders
# the demo through every factory preset.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"
bundle_name="Corvane Reverb.vst3"

"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$build_dir"

bundle="$build_dir/CorvaneReverb_artefacts/Release/VST3/$bundle_name"
install_dir="$HOME/.vst3"
mkdir -p "$install_dir"
rm -rf "$install_dir/$bundle_name"
cp -r "$bundle" "$install_dir/"
echo "Installed: $install_dir/$bundle_name"

if [[ -x "$root/tools/render-demo.sh" ]]; then
    "$root/tools/render-demo.sh" "$build_dir" "$root/out/demo"
fi
