"""Every coordinate of the Corvane Reverb faceplate, in faceplate units (1600 x 720, y down).

This file is the single source of the geometry: `write_layout` turns it into
resources/layout.json (read by the editor), and the artwork scripts print the panel from the
same objects, so the printed ink, the lit layers and the alternate patches agree by
construction.

Knob angles are measured clockwise from twelve o'clock; a scale sweeps -135 .. +135 degrees.
"""

import json
import math
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

WIDTH = 1600.0
HEIGHT = 720.0
ASSET_SCALE = 2.0
SWEEP_DEGREES = (-135.0, 135.0)

# Cap images in pixels, and the specular light laid over every cap.
CAP_IMAGE_SIZE = {"red": 260, "dark": 258, "blue": 258}
KNURL_IMAGE_SIZE = 174
LIGHT_IMAGE_SIZE = 150

# Printed scales: tick marks run between these radii, as multiples of the knob's scale.
TICK_INNER = 46.5
TICK_OUTER_MAJOR = 53.0
TICK_OUTER_MINOR = 50.5
TICK_WIDTH = 1.3          # stroke of a tick mark, units
DOT_RADIUS = 1.2          # printed dot of an unnamed scale step, units

# Knob names: reverse-printed boxes under each knob.
NAME_HEIGHT = 14.0
NAME_TEXT_SIZE = 10.5
NAME_PADDING = 4.5
NAME_GAP_BELOW_CENTRE = 47.0  # from knob centre to top of the name box, times scale
TAG_HEIGHT = 8.0
TAG_TEXT_SIZE = 7.0

# Alternate patches: label rectangles grow by this much, so that the softened print and the
# lit layer's slate box are covered completely.
LABEL_PATCH_GROW = 2.0
TICK_PATCH_GROW = 1.0
NAME_PATCH_GROW = 2.0

Rect = Tuple[float, float, float, float]


def r2(v: float) -> float:
    return round(v + 0.0, 2)


def rect_of(x: float, y: float, w: float, h: float) -> Rect:
    return (r2(x), r2(y), r2(w), r2(h))


def grow(r: Rect, d: float) -> Rect:
    return rect_of(r[0] - d, r[1] - d, r[2] + 2 * d, r[3] + 2 * d)


@dataclass
class Label:
    text: str
    rect: Rect


@dataclass
class Tick:
    position: float        # 0 .. 1 along the sweep
    major: bool


@dataclass
class Scale:
    name: str              # printed in the knob's name box
    labels: List[Label]
    ticks: List[Tick]
    tag: str = ""          # small line under the name box telling which modes use the scale


@dataclass
class Alternate:
    key: str
    param: str
    switch: str
    show_from: Optional[float]
    scale: Scale
    reversed: bool = False


@dataclass
class Knob:
    param: str
    colour: str
    centre: Tuple[float, float]
    scale: float
    hit_radius: float
    primary: Scale
    alternates: List[Alternate] = field(default_factory=list)
    reversed: bool = False


def L(text: str, x: float, y: float, w: float, h: float = 11.18) -> Label:
    return Label(text, rect_of(x, y, w, h))


def label_position(knob: Knob, label: Label) -> float:
    """Normalised scale position of a label, from the angle of its centre around the knob."""
    x, y, w, h = label.rect
    dx = x + w / 2 - knob.centre[0]
    dy = y + h / 2 - knob.centre[1]
    degrees = math.degrees(math.atan2(dx, -dy))
    return min(max((degrees + 135.0) / 270.0, 0.0), 1.0)


def ticks_at(knob_labels_positions: List[float], minors: bool) -> List[Tick]:
    """Major ticks at the printed values; minor ticks half way between neighbours."""
    ticks = [Tick(p, True) for p in knob_labels_positions]
    if minors:
        for a, b in zip(knob_labels_positions, knob_labels_positions[1:]):
            ticks.append(Tick((a + b) / 2, False))
    return sorted(ticks, key=lambda t: t.position)


def even(n: int) -> List[float]:
    return [i / (n - 1) for i in range(n)]


def scale(name: str, labels: List[Label], positions: List[float], minors: bool = True, tag: str = "") -> Scale:
    return Scale(name, labels, ticks_at(positions, minors), tag)


# --- the knobs, in the order the editor creates them ----------------------------------------

def build_knobs() -> List[Knob]:
    k = []
    k.append(Knob("springLowCut", "red", (221.66, 298.2), 0.86, 37.84, scale("LOW CUT", [
        L("OFF", 168.69, 336.39, 18.34), L("50", 155.4, 282.92, 10.2), L("100", 185.89, 237.45, 15.31),
        L("200", 242.1, 237.45, 15.31), L("500", 275.16, 282.92, 15.31), L("1k", 260.34, 336.39, 10.2)], even(6))))
    k.append(Knob("reverbHighCut", "red", (221.66, 527.0), 0.86, 37.84, scale("HIGH CUT", [
        L("1.5k", 168.94, 565.19, 17.85), L("3k", 155.4, 511.72, 10.2), L("5k", 188.45, 466.25, 10.2),
        L("8k", 244.65, 466.25, 10.2), L("12k", 275.16, 511.72, 15.31), L("OFF", 256.26, 565.19, 18.34)], even(6))))
    k.append(Knob("reverbDwell", "dark", (395.39, 527.0), 0.86, 37.84, scale("DWELL", [
        L("0", 349.04, 565.19, 5.11), L("2", 331.68, 511.72, 5.11), L("4", 364.73, 466.25, 5.11),
        L("6", 420.94, 466.25, 5.11), L("8", 453.99, 511.72, 5.11), L("10", 434.07, 565.19, 10.2)], even(6))))
    k.append(Knob("reverbTone", "dark", (569.13, 527.0), 0.86, 37.84, scale("TONE", [
        L("0", 522.78, 565.19, 5.11), L("2", 505.42, 511.72, 5.11), L("4", 538.46, 466.25, 5.11),
        L("6", 594.67, 466.25, 5.11), L("8", 627.73, 511.72, 5.11), L("10", 607.8, 565.19, 10.2)], even(6))))

    zero_to_ten_at_drip = [
        L("0", 522.78, 337.39, 5.11), L("2", 505.42, 283.92, 5.11), L("4", 538.46, 238.45, 5.11),
        L("6", 594.67, 238.45, 5.11), L("8", 627.73, 283.92, 5.11), L("10", 607.8, 337.39, 10.2)]
    drip = Knob("reverbDrip", "dark", (569.13, 299.2), 0.86, 37.84,
                scale("DRIP", list(zero_to_ten_at_drip), even(6), tag="SPRING"))
    drip.alternates = [
        Alternate("alternate", "reverbDensity", "reverbType", None,
                  scale("DENSITY", list(zero_to_ten_at_drip), even(6), tag="PLATE \u00b7 HALL")),
        Alternate("alternate2", "roomSize", "reverbType", 2.5,
                  scale("SIZE", [L("CLOSET", 506.73, 337.39, 37.2), L("", 511.92, 275.5, 0, 0),
                                 L("BOOTH", 552.57, 231.69, 33.11), L("", 626.33, 275.5, 0, 0),
                                 L("ROOM", 598.64, 337.39, 28.53)], even(5), tag="ROOM")),
    ]
    mode = Knob("reverbType", "dark", (395.39, 298.2), 0.86, 37.84, scale("MODE", [
        L("SPRING", 334.02, 336.39, 35.15), L("PLATE", 336.9, 248.82, 29.39), L("HALL", 426.95, 248.82, 24.44),
        L("ROOM", 424.91, 336.39, 28.53)], even(4), minors=False))
    k.append(drip)
    k.append(mode)
    k.append(Knob("reverbModSpeed", "red", (742.86, 298.2), 0.86, 37.84, scale("MOD SPEED", [
        L("\u00bcx", 692.7, 336.39, 12.74), L("\u00bdx", 679.29, 268.91, 12.74), L("1x", 737.76, 230.69, 10.2),
        L("2x", 794.96, 268.91, 10.2), L("4x", 781.54, 336.39, 10.2)], even(5))))
    k.append(Knob("reverbMod", "dark", (742.86, 527.0), 0.86, 37.84, scale("MOD AMOUNT", [
        L("0", 696.51, 565.19, 5.11), L("25", 680.56, 497.71, 10.2), L("50", 737.76, 459.49, 10.2),
        L("75", 794.96, 497.71, 10.2), L("100", 778.99, 565.19, 15.31)], even(5))))
    k.append(Knob("platePreDelay", "red", (916.59, 298.2), 0.86, 37.84, scale("PRE-DELAY", [
        L("0", 870.25, 336.39, 5.11), L("50", 854.29, 268.91, 10.2), L("100", 908.94, 230.69, 15.31),
        L("150", 966.14, 268.91, 15.31), L("200", 952.72, 336.39, 15.31)], even(5))))
    k.append(Knob("reverbDuck", "dark", (916.59, 527.0), 0.86, 37.84, scale("DUCK", [
        L("-40", 866.18, 565.19, 13.25), L("-30", 852.77, 497.71, 13.25), L("-20", 909.97, 459.49, 13.25),
        L("-10", 967.17, 497.71, 13.25), L("0", 957.82, 565.19, 5.11)], even(5))))
    decay = Knob("reverbDecay", "red", (1090.33, 298.2), 0.86, 37.84, scale("DECAY", [
        L(".5", 1042.71, 336.39, 7.66), L("1", 1025.85, 292.61, 5.11), L("1.5", 1040.16, 248.82, 12.75),
        L("2", 1087.78, 230.69, 5.11), L("3", 1131.55, 248.82, 5.11), L("4", 1149.7, 292.61, 5.11),
        L("6", 1131.55, 336.39, 5.11)], even(7)))
    decay.alternates = [
        Alternate("alternate", "hallDecay", "reverbType", 1.5, scale("DECAY", [
            L("1", 1043.98, 336.39, 5.11), L("1.5", 1022.03, 292.61, 12.75), L("2", 1043.98, 248.82, 5.11),
            L("3", 1087.78, 230.69, 5.11), L("4", 1131.55, 248.82, 5.11), L("6", 1149.7, 292.61, 5.11),
            L("10", 1129.01, 336.39, 10.2)], even(7))),
        Alternate("alternate2", "roomDecay", "reverbType", 2.5, scale("DECAY", [
            L(".1", 1042.71, 336.39, 7.66), L(".18", 1022.8, 282.92, 12.75), L(".25", 1055.84, 237.45, 12.75),
            L(".4", 1114.6, 237.45, 7.66), L(".6", 1147.65, 282.92, 7.66), L("1", 1131.55, 336.39, 5.11)], even(6))),
    ]
    k.append(decay)
    k.append(Knob("reverbMix", "blue", (1090.33, 527.0), 0.86, 37.84, scale("MIX", [
        L("0", 1043.98, 565.19, 5.11), L("25", 1028.03, 497.71, 10.2), L("50", 1085.23, 459.49, 10.2),
        L("75", 1142.43, 497.71, 10.2), L("100", 1126.45, 565.19, 15.31)], even(5))))
    k.append(Knob("reverbWidth", "dark", (1387.0, 296.2), 0.86, 37.84, scale("WIDTH", [
        L("0", 1340.65, 334.39, 5.11), L("50", 1324.7, 266.91, 10.2), L("100", 1379.35, 228.69, 15.31),
        L("150", 1436.55, 266.91, 15.31), L("200", 1423.13, 334.39, 15.31)], even(5))))
    g = 13.72
    k.append(Knob("outputGain", "blue", (1387.0, 531.0), 0.98, 43.12, scale("LEVEL", [
        L("-12", 1331.74, 571.26, 16.26, g), L("-10", 1317.31, 549.64, 16.26, g), L("-8", 1315.35, 524.14, 10.01, g),
        L("-6", 1320.44, 498.63, 10.01, g), L("-4", 1334.86, 477.01, 10.01, g), L("-2", 1356.48, 462.58, 10.01, g),
        L("0", 1383.87, 457.5, 6.26, g), L("+2", 1406.08, 462.58, 12.83, g), L("+4", 1427.7, 477.01, 12.83, g),
        L("+6", 1442.14, 498.63, 12.83, g), L("+8", 1447.22, 524.14, 12.83, g), L("+10", 1439.01, 549.64, 19.09, g),
        L("+12", 1424.57, 571.26, 19.09, g)], even(13), minors=False)))
    return k


# --- the rest of the panel -------------------------------------------------------------------

SECTIONS = [("FILTERS", rect_of(74, 178, 234.53, 510)),
            ("REVERB", rect_of(302.53, 178, 935.48, 510)),
            ("OUTPUT", rect_of(1252.02, 178, 269.98, 510))]
SECTION_TITLE_SIZE = 13.0

BUTTON = ("reverbOn", rect_of(624.28, 635, 40, 40))
SWITCH = ("masterBypass", rect_of(1369, 77, 36, 56))

# The nameplate: a raised, engraved plate in the top band.
NAMEPLATE = rect_of(560, 52, 480, 96)
NAMEPLATE_TITLE = "CORVANE"
NAMEPLATE_SUBTITLE = "SPRING \u00b7 PLATE \u00b7 HALL \u00b7 ROOM  REVERBERATOR"

# The lever's mounting plate around its slot, and the frames' inset from the section rects
# (neighbouring sections share six units of border).
ESCUTCHEON = rect_of(1357, 59, 60, 92)
FRAME_INSET = 5.0
FRAME_STROKE = 1.4

SCREWS = [(30.0, 30.0), (1570.0, 30.0), (30.0, 690.0), (1570.0, 690.0)]
SCREW_RADIUS = 11.0

# Printed legends beside the controls: (text, rect, size).
LEGENDS = [("POWER", rect_of(1290, 98, 56, 14), 11.0),
           ("ON", rect_of(1424, 78, 30, 12), 10.0),
           ("OFF", rect_of(1424, 120, 30, 12), 10.0),
           ("IN", rect_of(677, 649, 30, 12), 11.0)]


def name_rect(knob: Knob, text_width: float) -> Rect:
    w = text_width + 2 * NAME_PADDING
    return rect_of(knob.centre[0] - w / 2, knob.centre[1] + NAME_GAP_BELOW_CENTRE * knob.scale, w, NAME_HEIGHT)


def tag_rect(knob: Knob, text_width: float) -> Rect:
    n = name_rect(knob, 0)
    w = text_width + 4
    return rect_of(knob.centre[0] - w / 2, n[1] + NAME_HEIGHT + 1.5, w, TAG_HEIGHT)


def tick_segment(knob: Knob, tick: Tick):
    a = math.radians(tick.position * 270.0 - 135.0)
    outer = TICK_OUTER_MAJOR if tick.major else TICK_OUTER_MINOR
    r1, r2_ = TICK_INNER * knob.scale, outer * knob.scale
    cx, cy = knob.centre
    return ((cx + r1 * math.sin(a), cy - r1 * math.cos(a)), (cx + r2_ * math.sin(a), cy - r2_ * math.cos(a)))


def tick_rect(knob: Knob, tick: Tick) -> Rect:
    (x1, y1), (x2, y2) = tick_segment(knob, tick)
    h = TICK_WIDTH / 2
    return rect_of(min(x1, x2) - h, min(y1, y2) - h, abs(x2 - x1) + 2 * h, abs(y2 - y1) + 2 * h)


def scale_ink_rects(knob: Knob, sc: Scale, text_width) -> List[Rect]:
    """Rectangles covering everything a scale prints: name box, its tag, values, ticks."""
    rects = [grow(name_rect(knob, text_width(sc.name, NAME_TEXT_SIZE)), NAME_PATCH_GROW)]
    if sc.tag:
        rects.append(grow(tag_rect(knob, text_width(sc.tag, TAG_TEXT_SIZE)), TICK_PATCH_GROW))
    rects += [grow(lab.rect, LABEL_PATCH_GROW) for lab in sc.labels]
    rects += [grow(tick_rect(knob, t), TICK_PATCH_GROW) for t in sc.ticks]
    return rects


def patches(knob: Knob, text_width) -> List[Rect]:
    """One list for every alternate of a knob: the ink of all its scales, primary first, so any
    one scale's art covers every other scale's print."""
    out = scale_ink_rects(knob, knob.primary, text_width)
    for alt in knob.alternates:
        out += scale_ink_rects(knob, alt.scale, text_width)
    return out


def all_scales(knob: Knob):
    yield knob.primary
    for alt in knob.alternates:
        yield alt.scale


# --- the document ----------------------------------------------------------------------------

def rect_json(r: Rect) -> dict:
    return {"x": r[0], "y": r[1], "w": r[2], "h": r[3]}


def labels_json(sc: Scale) -> list:
    return [{"text": lab.text, "rect": rect_json(lab.rect)} for lab in sc.labels]


def layout_document(text_width) -> dict:
    knobs = build_knobs()
    doc = {"width": WIDTH, "height": HEIGHT, "assetScale": ASSET_SCALE,
           "scaleArcDegrees": list(SWEEP_DEGREES),
           "capImageSize": CAP_IMAGE_SIZE, "lightImageSize": LIGHT_IMAGE_SIZE,
           "sections": [{"title": t, "rect": rect_json(r)} for t, r in SECTIONS],
           "knobs": []}
    for knob in knobs:
        o = {"param": knob.param, "colour": knob.colour,
             "centre": {"x": knob.centre[0], "y": knob.centre[1]},
             "scale": knob.scale, "hitRadius": knob.hit_radius, "reversed": knob.reversed,
             "name": {"text": knob.primary.name,
                      "rect": rect_json(name_rect(knob, text_width(knob.primary.name, NAME_TEXT_SIZE)))},
             "labels": labels_json(knob.primary)}
        if knob.alternates:
            shared = [rect_json(r) for r in patches(knob, text_width)]
            for alt in knob.alternates:
                a = {"param": alt.param, "switch": alt.switch}
                if alt.show_from is not None:
                    a["showFrom"] = alt.show_from
                a["reversed"] = alt.reversed
                a["name"] = {"text": alt.scale.name,
                             "rect": rect_json(name_rect(knob, text_width(alt.scale.name, NAME_TEXT_SIZE)))}
                a["labels"] = labels_json(alt.scale)
                a["patches"] = shared
                o[alt.key] = a
        doc["knobs"].append(o)
    doc["buttons"] = [{"param": BUTTON[0], "rect": rect_json(BUTTON[1])}]
    doc["switches"] = [{"param": SWITCH[0], "slot": rect_json(SWITCH[1])}]
    return doc


def write_layout(path: str, text_width) -> None:
    with open(path, "w", encoding="utf-8") as f:
        json.dump(layout_document(text_width), f, ensure_ascii=False, indent=1)
        f.write("\n")
