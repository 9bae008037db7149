#!/usr/bin/env bash
# Runs a window test program on a private virtual X server (Xvfb), or on the display already
# set when CORVANE_USE_DISPLAY=1.
set -euo pipefail
if [[ "${CORVANE_USE_DISPLAY:-0}" == "1" && -n "${DISPLAY:-}" ]]; then
    exec "$@"
fi
if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is missing: run tools/install-deps.sh" >&2
    exit 1
fi
exec xvfb-run -a -s '-screen 0 1920x1080x24' "$@"
