"""The faceplate typeface (Archivo Narrow Bold, the product's resource font) for printing."""

import functools
import os

from PIL import ImageFont

FONT_PATH = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "ArchivoNarrowBold.ttf")


@functools.lru_cache(maxsize=None)
def font(pixel_size: int) -> ImageFont.FreeTypeFont:
    return ImageFont.truetype(FONT_PATH, pixel_size)


def text_width(text: str, size_units: float) -> float:
    """Advance width of a line of text in faceplate units at a font size in units."""
    return font(1000).getlength(text) * size_units / 1000.0
