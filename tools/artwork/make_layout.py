#!/usr/bin/env python3
"""Writes resources/layout.json from the faceplate geometry."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import font  # noqa: E402
import geometry  # noqa: E402

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "resources", "layout.json")
    geometry.write_layout(out, font.text_width)
    print(out, os.path.getsize(out), "bytes")
