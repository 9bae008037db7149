#!/usr/bin/env bash
# Renders the dry demo material (tools/demo/*.flac) through every factory preset of the built
# plug-in, or through its default program while it has no presets, and prints one line per
# preset. The plug-in is loaded from its bundle the way a DAW loads it.
# Usage: tools/render-demo.sh BUILD_DIR OUTPUT_DIR [VST3_BUNDLE]
set -euo pipefail

if (($# < 2 || $# > 3)); then
    echo "Usage: $0 BUILD_DIR OUTPUT_DIR [VST3_BUNDLE]" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$1"
out_dir="$2"
bundle="${3:-$build_dir/CorvaneReverb_artefacts/Release/VST3/Corvane Reverb.vst3}"
render="$build_dir/tools/render/corvane-render"
sources=("$root/tools/demo/pluck-phrase.flac" "$root/tools/demo/drum-hit.flac")

mkdir -p "$out_dir"
mapfile -t presets < <("$render" --plugin "$bundle" --list-presets)
if ((${#presets[@]} == 0)); then
    presets=("")
fi

echo "Rendering the demo into $out_dir"
for index in "${!presets[@]}"; do
    preset="${presets[$index]}"
    label="${preset:-default program}"
    slug="$(printf '%02d-%s' "$((index + 1))" "$(tr '[:upper:]' '[:lower:]' <<<"$label" | tr -cs 'a-z0-9' '-' | sed 's/-*$//')")"
    line="$(printf '%-18s' "$label")"
    for source in "${sources[@]}"; do
        name="$(basename "${source%.*}")"
        output="$out_dir/$slug-$name.wav"
        summary="$("$render" --plugin "$bundle" ${preset:+--preset "$preset"} "$source" "$output")"
        # From "...: 5.10 s (tail 2.10 s), ... | peak -3.2 dBFS, ..." keep the length and peak.
        [[ "$summary" =~ :\ ([0-9.]+\ s)\ .*peak\ ([^ ]+)\ dBFS ]]
        line+="  $(basename "$output") ${BASH_REMATCH[1]}, peak ${BASH_REMATCH[2]} dBFS"
    done
    echo "$line"
done
