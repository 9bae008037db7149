#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the plug-in into ~/.vst3 (and its LV2
# bundle into ~/.lv2) and renders the demo through every factory preset.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"

"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$build_dir"

# Replaces an installed bundle with the build's: install_bundle FORMAT_FOLDER BUNDLE_NAME INSTALL_DIR
install_bundle() {
    local bundle="$build_dir/CorvaneReverb_artefacts/Release/$1/$2"
    mkdir -p "$3"
    rm -rf "${3:?}/$2"
    cp -r "$bundle" "$3/"
    echo "Installed: $3/$2"
}
install_bundle VST3 "Corvane Reverb.vst3" "$HOME/.vst3"
install_bundle LV2 "Corvane Reverb.lv2" "$HOME/.lv2"

if [[ -x "$root/tools/render-demo.sh" ]]; then
    "$root/tools/render-demo.sh" "$build_dir" "$root/out/demo"
fi
