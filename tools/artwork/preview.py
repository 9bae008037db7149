#!/usr/bin/env python3
"""Composes the faceplate as the editor would show it, without JUCE, from the committed
resources: background, the alternate patches and lit value of every knob at its default, the
caps turned to their defaults with shadows and light, the lever at ON, the warm light and
vignette laid over the whole face.

    preview.py RESOURCES_DIR OUT_DIR

writes faceplate-{spring,hall,room}-{100,150}.png (hall is the default mode).
"""

import json
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

# Default knob positions (0..1 of the travel) of the parameters the knobs show.
DEFAULTS = {
    "springLowCut": 0.4, "reverbHighCut": 0.6, "reverbDwell": 0.5, "reverbTone": 0.5, "reverbDrip": 0.6,
    "reverbDensity": 0.7, "roomSize": 0.5, "reverbModSpeed": 0.5, "reverbMod": 0.0, "platePreDelay": 0.1,
    "reverbDuck": 1.0, "reverbDecay": 0.5, "hallDecay": 4 / 6, "roomDecay": 0.4, "reverbMix": 0.3,
    "reverbWidth": 0.5, "outputGain": 0.5,
}
MODES = {"spring": 0, "hall": 2, "room": 3}


def rect_px(r, a):
    return (math.floor(r["x"] * a), math.floor(r["y"] * a), math.ceil((r["x"] + r["w"]) * a),
            math.ceil((r["y"] + r["h"]) * a))


def label_position(knob, r):
    dx = r["x"] + r["w"] / 2 - knob["centre"]["x"]
    dy = r["y"] + r["h"] / 2 - knob["centre"]["y"]
    return min(max((math.degrees(math.atan2(dx, -dy)) + 135) / 270, 0), 1)


def soft_shadow(img, cx, cy, r1, r2, opacity):
    """The editor's soft shadow: black at `opacity` inside r1, fading out to r2."""
    size = int(math.ceil(r2 * 2)) + 2
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32)
    d = np.hypot(xx - size / 2, yy - size / 2)
    t = r1 / r2
    mid = (1 - t) * 0.45 + t
    u = d / r2
    alpha = np.interp(u, [0, t, mid, 1], [opacity, opacity, 0.35 * opacity, 0]) * (u <= 1)
    layer = np.zeros((size, size, 4), np.uint8)
    layer[..., 3] = (alpha * 255).astype(np.uint8)
    img.alpha_composite(Image.fromarray(layer, "RGBA"), (int(round(cx - size / 2)), int(round(cy - size / 2))))


def compose(res, layout, mode):
    a = layout["assetScale"]
    face = Image.open(os.path.join(res, "panel_bg.jpg")).convert("RGBA")
    lit = {0: Image.open(os.path.join(res, "panel_lit.png"))}
    art = {}
    for i, suffix in ((1, "alt"), (2, "alt2")):
        lit[i] = Image.open(os.path.join(res, f"panel_lit_{suffix}.png"))
        art[i] = Image.open(os.path.join(res, f"panel_{suffix}.png"))
    caps = {c: Image.open(os.path.join(res, f"cap_{c}.png")) for c in ("red", "dark", "blue")}
    light = Image.open(os.path.join(res, "cap_light.png"))
    type_value = MODES[mode]

    for knob in layout["knobs"]:
        active, param, labels = 0, knob["param"], knob["labels"]
        for i, key in ((2, "alternate2"), (1, "alternate")):
            alt = knob.get(key)
            if alt and type_value >= alt.get("showFrom", 0.5):
                active, param, labels = i, alt["param"], alt["labels"]
                break
        if active:
            for p in knob[("alternate", "alternate2")[active - 1]]["patches"]:
                box = rect_px(p, a)
                face.alpha_composite(art[active].crop(box), box[:2])
        pos = DEFAULTS.get(param, 0.5)
        if knob["param"] == "reverbType":
            pos = type_value / 3
        if labels:
            i = min(range(len(labels)), key=lambda j: abs(label_position(knob, labels[j]["rect"]) - pos))
            r = labels[i]["rect"]
            g = {"x": r["x"] - 2, "y": r["y"] - 2, "w": r["w"] + 4, "h": r["h"] + 4}
            box = rect_px(g, a)
            face.alpha_composite(lit[active].crop(box), box[:2])
        s = knob["scale"]
        cx, cy = knob["centre"]["x"] * a, knob["centre"]["y"] * a
        soft_shadow(face, cx + 3.5 * s * a, cy + 10 * s * a, 0.8 * 37 * s * a, 1.6 * 37 * s * a, 0.5)
        soft_shadow(face, cx + 0.5 * s * a, cy + 2 * s * a, 0.95 * 37 * s * a, 1.14 * 37 * s * a, 0.7)
        cap = caps.get(knob["colour"], caps["dark"])
        cap = cap.resize((round(cap.width * s), round(cap.height * s)), Image.LANCZOS)
        cap = cap.rotate(-(pos * 270 - 135), resample=Image.BICUBIC)
        face.alpha_composite(cap, (int(round(cx - cap.width / 2)), int(round(cy - cap.height / 2))))
        lt = light.resize((round(light.width * s), round(light.height * s)), Image.LANCZOS)
        face.alpha_composite(lt, (int(round(cx - lt.width / 2)), int(round(cy - lt.height / 2))))

    # The POWER lever at ON (first frame of the vertical strip), scaled by 0.45 of a frame per unit.
    strip = Image.open(os.path.join(res, "toggle_vertical.png"))
    f = strip.height
    frame = strip.crop((0, 0, f, f)).resize((round(f * 0.45 * a), round(f * 0.45 * a)), Image.LANCZOS)
    sl = layout["switches"][0]["slot"]
    sx, sy = (sl["x"] + sl["w"] / 2) * a, (sl["y"] + sl["h"] / 2) * a
    face.alpha_composite(frame, (int(round(sx - frame.width / 2)), int(round(sy - frame.height / 2))))

    # The IN button, lit: a bezel and a blue face, roughly as the editor draws it.
    b = layout["buttons"][0]["rect"]
    d = ImageDraw.Draw(face)
    x0, y0, x1, y1 = b["x"] * a, b["y"] * a, (b["x"] + b["w"]) * a, (b["y"] + b["h"]) * a
    d.rounded_rectangle([x0, y0, x1, y1], radius=5 * a, fill=(0xAE, 0xB4, 0xBD, 255))
    d.rounded_rectangle([x0 + 2 * a, y0 + 2 * a, x1 - 2 * a, y1 - 2 * a], radius=3 * a, fill=(0x4A, 0xA3, 0xFF, 255))

    # The editor's overlays: warm light from above, vignette, shade towards the bottom.
    w, h = face.size
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    rgb = np.asarray(face.convert("RGB"), np.float32) / 255
    warm = np.clip(1 - np.hypot(xx - w / 2, yy + 0.15 * h) / (w / 2), 0, 1) * (0x1A / 255)
    rgb = rgb * (1 - warm[..., None]) + np.array([1, 0xE2 / 255, 0xB0 / 255]) * warm[..., None]
    u = np.hypot(xx - w / 2, yy - 0.38 * h) / (0.72 * w)
    vig = np.interp(u, [0, 0.55, 1], [0, 0x0D / 255, 0x3D / 255])
    shade = np.clip((yy / h - 0.72) / 0.28, 0, 1) * (0x1F / 255)
    rgb *= ((1 - vig) * (1 - shade))[..., None]
    return Image.fromarray((rgb.clip(0, 1) * 255 + 0.5).astype(np.uint8), "RGB")


def main(res, out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(res, "layout.json"), encoding="utf-8") as fh:
        layout = json.load(fh)
    for mode in MODES:
        face = compose(res, layout, mode)
        for percent in (100, 150):
            width = round(layout["width"] * 0.75 * percent / 100)
            height = round(layout["height"] * 0.75 * percent / 100)
            path = os.path.join(out, f"faceplate-{mode}-{percent}.png")
            face.resize((width, height), Image.LANCZOS).save(path)
            print(path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
