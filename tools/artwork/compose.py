#!/usr/bin/env python3
"""Composes the faceplate images from the Blender renders and the printed ink.

    compose.py PARTS_DIR RESOURCES_DIR

PARTS_DIR holds what render_parts.py wrote (panel.png, cap_*.png, cap_light.png,
lever_NN.png). Text, scales, frames and legends are printed here with the product's font in
the faceplate ink, softened like pad printing; the lit and alternate layers are cut from the
same print, so they line up with layout.json by construction. Every random number comes from
a fixed seed.
"""

import io
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(__file__))
import font  # noqa: E402
import geometry as G  # noqa: E402

A = G.ASSET_SCALE
W, H = int(G.WIDTH * A), int(G.HEIGHT * A)
SS = 2                      # supersampling of the ink masks
INK = np.array([0xE8, 0xA8, 0x3F], np.float32) / 255.0       # faceplate amber
LIT_TEXT = (0xFF, 0xD4, 0x8A)                                  # light amber of a lit value
SLATE = (0x1C, 0x26, 0x2E)                                     # the box behind a lit value
NAMEPLATE_INK = np.array([0x14, 0x12, 0x12], np.float32) / 255.0
# The background's JPEG quality is chosen by measuring (measure_jpeg, on every compose): the
# smallest of these whose PSNR against the lossless face reaches the target. The panel's fine
# grain is what costs bytes and what lower qualities smooth away first.
JPEG_QUALITIES = (75, 80, 85, 88, 90, 92, 95)
JPEG_TARGET_PSNR_DB = 44.0


def rng(tag: str) -> np.random.Generator:
    return np.random.default_rng(abs(hash_str(tag)))


def hash_str(s: str) -> int:
    h = 1469598103934665603
    for c in s.encode():
        h = ((h ^ c) * 1099511628211) & 0xFFFFFFFFFFFF
    return h


# --- ink masks --------------------------------------------------------------------------------

class Mask:
    """A supersampled greyscale mask of the whole faceplate, drawn in faceplate units."""

    def __init__(self):
        self.k = A * SS
        self.img = Image.new("L", (W * SS, H * SS), 0)
        self.draw = ImageDraw.Draw(self.img)

    def p(self, x, y):
        return (x * self.k, y * self.k)

    def text(self, s, x, y_baseline, size, fill=255):
        f = font.font(max(1, int(round(size * self.k))))
        self.draw.text(self.p(x, y_baseline), s, font=f, fill=fill, anchor="ls")

    def text_in(self, s, rect, size, fill=255, centred=False):
        x, y, w, h = rect
        tw = font.text_width(s, size)
        tx = x + (w - tw) / 2 if centred else x
        self.text(s, tx, y + h / 2 + 0.35 * size, size, fill)

    def line(self, a, b, width):
        self.draw.line([self.p(*a), self.p(*b)], fill=255, width=max(1, int(round(width * self.k))))
        r = width * self.k / 2
        for (x, y) in (a, b):
            cx, cy = self.p(x, y)
            self.draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=255)

    def rounded(self, rect, radius, fill=None, outline=None, width=1.0):
        x, y, w, h = rect
        self.draw.rounded_rectangle([*self.p(x, y), *self.p(x + w, y + h)], radius=radius * self.k,
                                    fill=fill, outline=outline, width=max(1, int(round(width * self.k))))

    def dot(self, x, y, r):
        cx, cy = self.p(x, y)
        self.draw.ellipse([cx - r * self.k, cy - r * self.k, cx + r * self.k, cy + r * self.k], fill=255)

    def array(self, soften=0.75):
        """The mask at artwork resolution, 0..1, with the slight spread of pad printing."""
        small = self.img.resize((W, H), Image.BOX)
        if soften > 0:
            small = small.filter(ImageFilter.GaussianBlur(soften))
        return np.asarray(small, np.float32) / 255.0


def print_scale(m: Mask, knob: G.Knob, sc: G.Scale):
    for lab in sc.labels:
        x, y, w, h = lab.rect
        if lab.text:
            m.text_in(lab.text, lab.rect, h)
        else:
            m.dot(x, y, G.DOT_RADIUS)
    for t in sc.ticks:
        a, b = G.tick_segment(knob, t)
        m.line(a, b, G.TICK_WIDTH)
    # Reverse-printed name: an ink box with the letters left bare.
    nr = G.name_rect(knob, font.text_width(sc.name, G.NAME_TEXT_SIZE))
    m.rounded(nr, 2.0, fill=255)
    m.text_in(sc.name, nr, G.NAME_TEXT_SIZE, fill=0, centred=True)
    if sc.tag:
        tr = G.tag_rect(knob, font.text_width(sc.tag, G.TAG_TEXT_SIZE))
        m.text_in(sc.tag, tr, G.TAG_TEXT_SIZE, centred=True)


def print_common(m: Mask, knobs):
    """Everything printed on the panel except the scales that alternates replace."""
    for title, (x, y, w, h) in G.SECTIONS:
        i = G.FRAME_INSET
        fx, fy, fw, fh = x + i, y + i, w - 2 * i, h - 2 * i
        m.rounded((fx, fy, fw, fh), 8.0, outline=255, width=G.FRAME_STROKE)
        tw = font.text_width(title, G.SECTION_TITLE_SIZE)
        gap = (fx + fw / 2 - tw / 2 - 8, fy - 4, tw + 16, 8)
        m.draw.rectangle([*m.p(gap[0], gap[1]), *m.p(gap[0] + gap[2], gap[1] + gap[3])], fill=0)
        m.text(title, fx + fw / 2 - tw / 2, fy + 0.35 * G.SECTION_TITLE_SIZE, G.SECTION_TITLE_SIZE)
    for text, rect, size in G.LEGENDS:
        m.text_in(text, rect, size)
    sx, sy, sw, sh = G.SWITCH[1]
    m.rounded((sx + sw / 2 - 5, sy + 4, 10, sh - 8), 5, outline=255, width=1.0)
    for knob in knobs:
        if not knob.alternates:
            print_scale(m, knob, knob.primary)


def print_nameplate(m: Mask):
    x, y, w, h = G.NAMEPLATE
    m.text_in(G.NAMEPLATE_TITLE, (x, y + 14, w, 40), 40, centred=True)
    m.text_in(G.NAMEPLATE_SUBTITLE, (x, y + 62, w, 14), 11, centred=True)


# --- the panel --------------------------------------------------------------------------------

def load_rgb(path, size=None):
    im = Image.open(path).convert("RGB")
    if size and im.size != size:
        im = im.resize(size, Image.BICUBIC)
    return np.asarray(im, np.float32) / 255.0


def panel_base(parts):
    base = load_rgb(os.path.join(parts, "panel.png"), (W, H))
    r = rng("powder")
    # Powder-coat grain finer than the render: per-pixel and a little at two pixels.
    grain = r.normal(0, 1, (H, W)).astype(np.float32)
    coarse = np.asarray(Image.fromarray(r.normal(128, 40, (H // 2, W // 2)).clip(0, 255).astype(np.uint8))
                        .resize((W, H), Image.BICUBIC), np.float32) / 255.0 - 0.5
    base *= (1.0 + 0.035 * grain + 0.05 * coarse + 0.06 * smooth_noise(r, 24))[..., None]
    brush_metal(base, G.NAMEPLATE, r, 0.10)
    brush_metal(base, G.ESCUTCHEON, r, 0.08)
    wear(base, r)
    return base.clip(0, 1)


def smooth_noise(r, cells):
    """Noise with features about W / cells pixels across, -0.5 .. 0.5."""
    small = (r.random((max(2, cells * H // W), cells)) * 255).astype(np.uint8)
    return np.asarray(Image.fromarray(small).resize((W, H), Image.BICUBIC), np.float32) / 255.0 - 0.5


def brush_metal(base, rect, r, depth):
    """Horizontal brushing streaks over a metal part of the render."""
    x0, y0, x1, y1 = pixel_box(rect)
    h, w = y1 - y0, x1 - x0
    streaks = r.normal(0, 1, (h, w // 64 + 2)).astype(np.float32)
    streaks = np.asarray(Image.fromarray(((streaks * 40) + 128).clip(0, 255).astype(np.uint8))
                         .resize((w, h), Image.BILINEAR), np.float32) / 255.0 - 0.5
    fine = r.normal(0, 0.25, (h, w)).astype(np.float32)
    base[y0:y1, x0:x1] *= (1.0 + depth * (streaks + fine))[..., None]


def wear(base, r):
    """A handful of faint hairline scratches and dust specks, as on any panel in use."""
    layer = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(layer)
    for _ in range(40):
        x, y = r.uniform(0, W), r.uniform(0, H)
        a, length = r.uniform(0, math.pi), r.uniform(20, 160)
        d.line([x, y, x + length * math.cos(a), y + length * math.sin(a)], fill=int(r.uniform(20, 60)), width=1)
    for _ in range(160):
        x, y, rad = r.uniform(0, W), r.uniform(0, H), r.uniform(0.6, 1.8)
        d.ellipse([x - rad, y - rad, x + rad, y + rad], fill=int(r.uniform(30, 90)))
    mark = np.asarray(layer.filter(ImageFilter.GaussianBlur(0.6)), np.float32)[..., None] / 255.0
    base += mark * 0.35


def apply_ink(base, mask, colour, tag, opacity=0.94):
    r = rng(tag)
    # Ink film thickness varies a little; the panel's light still shades it.
    film = 1.0 - 0.12 * np.asarray(Image.fromarray((r.random((H // 4, W // 4)) * 255).astype(np.uint8))
                                   .resize((W, H), Image.BICUBIC), np.float32) / 255.0
    a = (mask * opacity * film)[..., None]
    lum = base.mean(axis=2, keepdims=True)
    shade = (0.55 + 6.0 * lum).clip(0.6, 1.15)
    return base * (1 - a) + (colour * shade).clip(0, 1) * a


def compose_face(parts, knobs, scale_choice):
    """The faceplate with the scales chosen per alternate knob (None for the primary)."""
    base = panel_base(parts)
    m = Mask()
    print_common(m, knobs)
    for knob in knobs:
        if knob.alternates:
            sc = knob.primary if scale_choice is None else knob.alternates[scale_choice].scale
            print_scale(m, knob, sc)
    face = apply_ink(base, m.array(), INK, "ink")
    plate = Mask()
    print_nameplate(plate)
    face = apply_ink(face, plate.array(0.5), NAMEPLATE_INK, "plate-ink", 0.9)
    return face


def to_image(rgb):
    return Image.fromarray((rgb.clip(0, 1) * 255 + 0.5).astype(np.uint8), "RGB")


def pixel_box(rect):
    x, y, w, h = rect
    return (math.floor(x * A), math.floor(y * A), math.ceil((x + w) * A), math.ceil((y + h) * A))


def alternate_layer(face, knobs, index):
    """The face where patches of alternate `index` lie, transparent everywhere else."""
    out = np.zeros((H, W, 4), np.float32)
    for knob in knobs:
        if len(knob.alternates) <= index:
            continue
        for rect in G.patches(knob, font.text_width):
            x0, y0, x1, y1 = pixel_box(rect)
            out[y0:y1, x0:x1, :3] = face[y0:y1, x0:x1]
            out[y0:y1, x0:x1, 3] = 1.0
    return Image.fromarray((out * 255 + 0.5).astype(np.uint8), "RGBA")


def lit_layer(scales):
    """Lit values: each on a slate box, clipped to its label rectangle grown by 2 units."""
    layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    for knob, sc in scales:
        for lab in sc.labels:
            x, y, w, h = lab.rect
            gx0, gy0, gx1, gy1 = pixel_box(G.grow(lab.rect, 2.0))
            cw, ch = gx1 - gx0, gy1 - gy0
            k = A * SS
            tile = Image.new("RGBA", (cw * SS, ch * SS), (0, 0, 0, 0))
            d = ImageDraw.Draw(tile)
            ox, oy = gx0 / A, gy0 / A

            def p(u, v):
                return ((u - ox) * k, (v - oy) * k)
            if lab.text:
                bx = G.grow(lab.rect, 1.6)
                d.rounded_rectangle([*p(bx[0], bx[1]), *p(bx[0] + bx[2], bx[1] + bx[3])], radius=1.5 * k,
                                    fill=(*SLATE, 242))
                glow = Image.new("L", tile.size, 0)
                gd = ImageDraw.Draw(glow)
                f = font.font(int(round(h * k)))
                pos = p(x, y + h / 2 + 0.35 * h)
                gd.text(pos, lab.text, font=f, fill=255, anchor="ls")
                halo = glow.filter(ImageFilter.GaussianBlur(2.2 * SS))
                tile.alpha_composite(Image.merge("RGBA", [Image.new("L", tile.size, c) for c in (0xF0, 0xA0, 0x40)]
                                                 + [halo.point(lambda v: int(v * 0.55))]))
                d = ImageDraw.Draw(tile)
                d.text(pos, lab.text, font=f, fill=(*LIT_TEXT, 255), anchor="ls")
            else:
                # An unnamed step: a lit tick dot on a small slate square.
                cx, cy = p(x, y)
                d.rounded_rectangle([cx - 1.8 * k, cy - 1.8 * k, cx + 1.8 * k, cy + 1.8 * k], radius=0.8 * k,
                                    fill=(*SLATE, 242))
                r = 1.0 * k
                d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(*LIT_TEXT, 255))
            tile = tile.resize((cw, ch), Image.BOX)
            layer.alpha_composite(tile, (gx0, gy0))
    return layer


# --- caps, light, lever ----------------------------------------------------------------------

def photographed(path, softness=0.45):
    """A render with the slight softness of a lens, blurred with premultiplied alpha."""
    return Image.open(path).convert("RGBA").convert("RGBa").filter(ImageFilter.GaussianBlur(softness)).convert("RGBA")


def light_from_render(path):
    """The highlight render (reflection on black) as white light with alpha."""
    rgb = np.asarray(Image.open(path).convert("RGB"), np.float32) / 255.0
    lum = rgb.max(axis=2)
    alpha = (lum * 0.85).clip(0, 1)
    out = np.zeros(rgb.shape[:2] + (4,), np.float32)
    out[..., :3] = 1.0
    out[..., 3] = alpha
    return Image.fromarray((out * 255 + 0.5).astype(np.uint8), "RGBA")


def lever_strips(parts, frames=25):
    tiles = [photographed(os.path.join(parts, f"lever_{i:02d}.png"), 0.35) for i in range(frames)]
    size = tiles[0].width
    vertical = Image.new("RGBA", (size * frames, size), (0, 0, 0, 0))
    horizontal = Image.new("RGBA", (size * frames, size), (0, 0, 0, 0))
    for i, t in enumerate(tiles):
        vertical.paste(t, (i * size, 0))
        # The same lever turned a quarter anticlockwise: up becomes left, down becomes right.
        horizontal.paste(t.rotate(90), (i * size, 0))
    return vertical, horizontal


def save_png(img, path):
    img.save(path, optimize=True, compress_level=9)


def measure_jpeg(img, path):
    """Bytes and PSNR of the background at each candidate quality, written to `path`; returns
    the quality chosen."""
    ref = np.asarray(img, np.float32)
    lines, chosen = ["quality bytes psnr_db"], JPEG_QUALITIES[-1]
    for q in reversed(JPEG_QUALITIES):
        buf = io.BytesIO()
        img.save(buf, "JPEG", quality=q, subsampling=0, optimize=True)
        got = np.asarray(Image.open(io.BytesIO(buf.getvalue())).convert("RGB"), np.float32)
        psnr = 10 * math.log10(255 ** 2 / float(((got - ref) ** 2).mean()))
        lines.append(f"{q} {len(buf.getvalue())} {psnr:.2f}")
        if psnr >= JPEG_TARGET_PSNR_DB:
            chosen = q
    lines.append(f"chosen {chosen}")
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    return chosen


def main(parts, res):
    knobs = G.build_knobs()
    face = compose_face(parts, knobs, None)
    bg = to_image(face)
    quality = measure_jpeg(bg, os.path.join(parts, "jpeg-quality.txt"))
    bg.save(os.path.join(res, "panel_bg.jpg"), quality=quality, subsampling=0, optimize=True)

    for index, suffix in ((0, "alt"), (1, "alt2")):
        alt_face = compose_face(parts, knobs, index)
        save_png(alternate_layer(alt_face, knobs, index), os.path.join(res, f"panel_{suffix}.png"))

    save_png(lit_layer([(k, k.primary) for k in knobs]), os.path.join(res, "panel_lit.png"))
    for index, suffix in ((0, "alt"), (1, "alt2")):
        scales = [(k, k.alternates[index].scale) for k in knobs if len(k.alternates) > index]
        save_png(lit_layer(scales), os.path.join(res, f"panel_lit_{suffix}.png"))

    for colour in ("red", "dark", "blue", "knurl"):
        save_png(photographed(os.path.join(parts, f"cap_{colour}.png")), os.path.join(res, f"cap_{colour}.png"))
    save_png(light_from_render(os.path.join(parts, "cap_light.png")), os.path.join(res, "cap_light.png"))
    vertical, horizontal = lever_strips(parts)
    save_png(vertical, os.path.join(res, "toggle_vertical.png"))
    save_png(horizontal, os.path.join(res, "toggle_horizontal.png"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
