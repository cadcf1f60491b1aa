#!/usr/bin/python3
"""Builds assets/fontmap2.png, the character map of the bitmap-font label.

Cells are 10 x 16 pixels, 16 to a row, starting with " " (code 32) and running in code order to 255:
ASCII first, then the Latin-1 letters, so localised texts can be drawn too once decoded to code points.
Codes 127 to 159 have no glyph and stay empty. Glyphs are rendered from DejaVu Sans Mono Bold with
FreeType's hinting and without anti-aliasing: pure white on transparent, crisp at every integer scale.
Accented capitals stand a row taller than the cell above the baseline: the blank rows between the
accent and the letter are narrowed (one always stays) so the accent fits whole and every baseline
stays level.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageFont  # noqa: E402

import common  # noqa: E402

CELL_W, CELL_H = 10, 16
COLUMNS = 16
FIRST, LAST = 32, 255
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
SIZE = 14
BASELINE = 13  # pixel row of the baseline inside a cell; leaves 3 rows for descenders


def glyph_codes():
    return [c for c in range(FIRST, LAST + 1) if not (127 <= c <= 159)]


def fit_top(rows, overflow):
    """The glyph's rows (top first) with up to `overflow` blank rows taken out of the first gap below
    its top mark, one blank row always left; returns the rows and how many were taken out."""
    blank = [not any(row) for row in rows]
    start = next((i for i, b in enumerate(blank) if b), None)
    if overflow <= 0 or start is None or start == 0:
        return rows, 0
    end = start
    while end < len(rows) and blank[end]:
        end += 1
    if end == len(rows):
        return rows, 0
    taken = min(overflow, end - start - 1)
    return rows[:start] + rows[start + taken:], taken


def build(out_path, font_path=FONT):
    if not os.path.exists(font_path):
        common.fail(f"font not found: {font_path} (Debian package fonts-dejavu-core)")
    font = ImageFont.truetype(font_path, SIZE)
    count = LAST - FIRST + 1
    rows = (count + COLUMNS - 1) // COLUMNS
    sheet = Image.new("RGBA", (COLUMNS * CELL_W, rows * CELL_H), (255, 255, 255, 0))
    ascent, _ = font.getmetrics()
    for code in glyph_codes():
        ch = chr(code)
        if ch == " ":
            continue
        mask = font.getmask(ch, mode="1")
        left, top, right, bottom = font.getbbox(ch, mode="1")
        w, h = mask.size
        if w == 0 or h == 0:
            continue
        lines = [[255 if mask.getpixel((x, y)) else 0 for x in range(w)] for y in range(h)]
        y0 = BASELINE - ascent + top
        # accented capitals reach above the cell: the accent moves down towards the letter
        lines, taken = fit_top(lines, -y0)
        y0 += taken
        h = len(lines)
        glyph = Image.new("L", (w, h))
        glyph.putdata([value for line in lines for value in line])
        advance = font.getlength(ch)
        # centre the advance box in the cell; glyph boxes are relative to the text origin
        x0 = max(0, min(int(round((CELL_W - advance) / 2)) + left, CELL_W - w))
        # whatever still reaches past the cell is clipped, so every baseline stays level
        clip_top = max(0, -y0)
        clip_bottom = max(0, y0 + h - CELL_H)
        glyph = glyph.crop((0, clip_top, min(w, CELL_W - x0), h - clip_bottom))
        index = code - FIRST
        cx, cy = (index % COLUMNS) * CELL_W, (index // COLUMNS) * CELL_H
        white = Image.new("RGBA", glyph.size, (255, 255, 255, 255))
        sheet.paste(white, (cx + x0, cy + y0 + clip_top), glyph)
    sheet.save(out_path, optimize=True)
    print(f"fontmap: {len(glyph_codes())} glyphs in {COLUMNS}x{rows} cells of {CELL_W}x{CELL_H} "
          f"into {os.path.relpath(out_path, common.ROOT)}")


def main():
    build(os.path.join(common.OUT, "fontmap2.png"))


if __name__ == "__main__":
    main()
