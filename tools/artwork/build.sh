#!/usr/bin/env bash
# Makes the faceplate artwork and layout in resources/ from tools/artwork/. Run by hand (CI
# never renders); needs Debian's blender, python3-numpy and python3-pil.
#
#   tools/artwork/build.sh                 full quality (slow on a shared 2-core machine)
#   SAMPLES=16 PANEL_WIDTH=800 tools/artwork/build.sh     a quick draft
#   SKIP_RENDER=1 tools/artwork/build.sh   recompose from the renders already in PARTS_DIR
#
# Blender runs Cycles on one CPU thread with a fixed seed, so a rerun on the same machine
# reproduces the renders.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

PYTHON=${PYTHON:-/usr/bin/python3}
PARTS_DIR=${PARTS_DIR:-build/artwork-parts}
SAMPLES=${SAMPLES:-128}
PANEL_SAMPLES=${PANEL_SAMPLES:-$SAMPLES}
PANEL_WIDTH=${PANEL_WIDTH:-1600}
mkdir -p "$PARTS_DIR"

"$PYTHON" tools/artwork/make_layout.py resources/layout.json

if [[ "${SKIP_RENDER:-0}" != 1 ]]; then
    render() { blender -b -t 1 --factory-startup -P tools/artwork/render_parts.py -- "$PARTS_DIR" "$@" > "$PARTS_DIR/$1.log" 2>&1; }
    for part in caps knurl light lever; do
        echo "rendering $part"
        render "$part" "$SAMPLES"
    done
    echo "rendering panel at $PANEL_WIDTH px"
    render panel "$PANEL_SAMPLES" "$PANEL_WIDTH"
fi

echo "composing"
"$PYTHON" tools/artwork/compose.py "$PARTS_DIR" resources
ls -l resources/*.png resources/*.jpg resources/layout.json
