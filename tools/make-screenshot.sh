#!/usr/bin/env bash
# Makes the README's screenshot: the editor of the built plug-in, opened from its VST3 bundle by
# corvane-hostview as a DAW opens it, on a private X server, grabbed from outside the window and
# stored as a palette PNG (import does the grab, the scaling and the palette in one go). Installs what it needs (tools/install-deps.sh --screenshot).
# Usage: tools/make-screenshot.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$root/build}"
output="${2:-$root/docs/images/editor.png}"
hostview="$build_dir/tools/hostview/corvane-hostview"
preset="Ducked Plate"
shown_width_px=1000 # the width the README shows; keeps the file well under 300 KB
window_title="Corvane Reverb"

"$root/tools/install-deps.sh" --screenshot
if [[ ! -x "$hostview" ]]; then
    echo "make-screenshot.sh: $hostview is missing; build first (tools/build.sh)" >&2
    exit 1
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# A throwaway home whose update check was answered a moment ago with this very version: the
# editor shows no update notice and nothing goes to the network.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
mkdir -p "$XDG_CONFIG_HOME/Corvane Audio"
printf '%s\nCorvane Reverb 1.2.0\n' "$(($(date +%s%N) / 1000000))" >"$XDG_CONFIG_HOME/Corvane Audio/update-check.txt"

# Inside the X server: open the editor, wait until its window is mapped and painted, grab
# the editor, shrunk to the shown width and reduced to 256 colours.
grab='
    # $0 hostview, $1 preset, $2 output, $3 window title, $4 width in pixels
    "$0" --preset "$1" --seconds 60 &
    viewer=$!
    window=""
    for _ in $(seq 120); do
        window="$(xdotool search --onlyvisible --name "^$3\$" 2>/dev/null | head -n 1)" && [[ -n "$window" ]] && break
        sleep 0.5
    done
    [[ -n "$window" ]] || { echo "the editor window did not open" >&2; kill "$viewer"; exit 1; }
    sleep 5
    # The editor without hostview'"'"'s frame: JUCE draws a 26-pixel title bar inside a 1-pixel border.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window "$window" -crop "$((WIDTH - 2))x$((HEIGHT - 28))+1+27" +repage \
        -resize "$4x" -dither FloydSteinberg -colors 256 -strip "PNG8:$2"
    kill "$viewer"
'
mkdir -p "$(dirname "$output")"
xvfb-run -a -s '-screen 0 1920x1080x24' bash -c "$grab" "$hostview" "$preset" "$output" "$window_title" "$shown_width_px"
identify "$output"
