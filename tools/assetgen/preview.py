#!/usr/bin/python3
"""Draws a contact sheet of the sprite sheet's frames at game size, to look at the art as players see it.

    tools/assetgen/preview.py OUT.png [--zoom Z] [--tint]

Frames are shown at 1.2 points per pixel (the game's content scale) times Z, on the dark background
of the game, with their names and pixel sizes; --tint adds a row of the breakable tints per frame.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw, ImageFont  # noqa: E402

import common  # noqa: E402
import plist  # noqa: E402

POINTS_PER_PIXEL = 1.2
TINTS = [(255, 255, 255), (255, 101, 255), (0, 255, 255), (255, 255, 0), (0, 255, 0), (244, 67, 54), (255, 154, 2)]
BACKGROUND = (6, 8, 24, 255)


def tinted(im, colour):
    r, g, b, a = im.split()
    return Image.merge("RGBA", [band.point(lambda v, k=k: v * k // 255) for band, k in zip((r, g, b), colour)] + [a])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--zoom", type=float, default=1.0)
    parser.add_argument("--tint", action="store_true")
    args = parser.parse_args()

    data = plist.read(os.path.join(common.OUT, "pack.plist"))
    sheet = Image.open(os.path.join(common.OUT, "pack.png")).convert("RGBA")
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 11)
    scale = POINTS_PER_PIXEL * args.zoom
    cells = []
    for name, frame in sorted(data["frames"].items()):
        x, y, w, h = map(int, re.findall(r"-?\d+", frame["frame"]))
        im = sheet.crop((x, y, x + w, y + h)).resize((max(1, round(w * scale)), max(1, round(h * scale))),
                                                      Image.BILINEAR)
        if args.tint:
            row = Image.new("RGBA", ((im.width + 8) * len(TINTS), im.height))
            for i, colour in enumerate(TINTS):
                row.alpha_composite(tinted(im, colour), (i * (im.width + 8), 0))
            im = row
        cells.append((f"{name} {w}x{h}", im))
    columns = 1 if args.tint else min(8, len(cells))
    cw = max(max(im.width for _, im in cells), 150) + 12
    ch = max(im.height for _, im in cells) + 26
    rows = (len(cells) + columns - 1) // columns
    out = Image.new("RGBA", (cw * columns, ch * rows), BACKGROUND)
    draw = ImageDraw.Draw(out)
    for i, (caption, im) in enumerate(cells):
        cx, cy = (i % columns) * cw, (i // columns) * ch
        out.alpha_composite(im, (cx + (cw - im.width) // 2, cy + 4 + (ch - 26 - im.height) // 2))
        draw.text((cx + 4, cy + ch - 18), caption, fill=(160, 170, 200), font=font)
    out.save(args.out)
    print(f"preview: {len(cells)} frames into {args.out}")


if __name__ == "__main__":
    main()
