#!/usr/bin/python3
"""Draws the browser build's app icons, web/icons/*.png, from the game's own art.

The machine-gun fighter (assets-src/sprites/ship.svg, rendered large by librsvg) climbs over a
field of the game's background stars (star_galaxy.svg) on the deep blue of the menu buttons. The
"any" icons are a rounded tile with the buttons' cyan rim; the maskable one fills its square and
keeps the ship inside the central 60 %, so a launcher may cut it to any shape.

Usage: icons.py
"""

import io
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw, ImageFilter  # noqa: E402

import common  # noqa: E402

OUT = os.path.join(common.ROOT, "web", "icons")
SPRITES = os.path.join(common.SRC, "sprites")

TOP = (30, 48, 102)
BOTTOM = (6, 9, 28)
RIM = (92, 214, 240)

# (file, size, maskable)
ICONS = [
    ("icon-192.png", 192, False),
    ("icon-512.png", 512, False),
    ("icon-maskable-512.png", 512, True),
    ("apple-touch-icon.png", 180, True),
    ("favicon-32.png", 32, False),
]


def render_svg(name, width, height):
    tool = shutil.which("rsvg-convert")
    if tool is None:
        common.fail("rsvg-convert not found (Debian package librsvg2-bin)")
    path = os.path.join(SPRITES, name)
    run = subprocess.run([tool, "-w", str(width), "-h", str(height), "-f", "png", path], capture_output=True)
    if run.returncode != 0 or run.stderr.strip():
        common.fail(f"{path}: rsvg-convert failed: {run.stderr.decode(errors='replace').strip()}")
    return Image.open(io.BytesIO(run.stdout)).convert("RGBA")


def background(size):
    """A vertical gradient from the buttons' blue to the night sky, with seeded stars."""
    img = Image.new("RGBA", (size, size))
    draw = ImageDraw.Draw(img)
    for y in range(size):
        t = y / max(1, size - 1)
        draw.line([(0, y), (size, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)) + (255,))
    if size >= 64:
        rng = random.Random(7)
        for _ in range(18):
            s = max(4, round(size * rng.uniform(0.025, 0.06)))
            star = render_svg("star_galaxy.svg", s, s)
            star.putalpha(star.getchannel("A").point(lambda a, k=rng.uniform(0.35, 0.9): round(a * k)))
            img.alpha_composite(star, (rng.randrange(0, size - s), rng.randrange(0, size - s)))
    return img


def ship_layer(size, fraction):
    """The fighter, fraction of the icon tall, centred, with a soft cyan glow under it."""
    sw, sh = 52, 56  # the sprite's own proportions
    h = round(size * fraction)
    w = round(h * sw / sh)
    ship = render_svg("ship.svg", w, h)
    layer = Image.new("RGBA", (size, size))
    at = ((size - w) // 2, (size - h) // 2)
    glow = Image.new("RGBA", (size, size))
    glow.paste((*RIM, 0), (0, 0, size, size))
    mask = Image.new("L", (size, size))
    mask.paste(ship.getchannel("A"), at)
    glow.putalpha(mask.filter(ImageFilter.GaussianBlur(max(1, size // 40))).point(lambda a: a * 3 // 5))
    layer.alpha_composite(glow)
    layer.alpha_composite(ship, at)
    return layer


def icon(size, maskable):
    img = background(size)
    img.alpha_composite(ship_layer(size, 0.56 if maskable else 0.66))
    if maskable:
        return img.convert("RGB")
    # the rounded tile with the buttons' rim, drawn at four times the size and scaled down smoothly
    big = size * 4
    shape = Image.new("L", (big, big))
    radius = big * 0.2
    ImageDraw.Draw(shape).rounded_rectangle([0, 0, big - 1, big - 1], radius=radius, fill=255)
    rim = Image.new("L", (big, big))
    width = max(4, big // 40)
    ImageDraw.Draw(rim).rounded_rectangle([width // 2, width // 2, big - 1 - width // 2, big - 1 - width // 2],
                                          radius=radius - width // 2, outline=255, width=width)
    shape = shape.resize((size, size), Image.LANCZOS)
    rim = rim.resize((size, size), Image.LANCZOS)
    img.paste((*RIM, 255), (0, 0, size, size), rim)
    img.putalpha(shape)
    return img


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, size, maskable in ICONS:
        path = os.path.join(OUT, name)
        tmp = path + ".tmp"
        # no timestamps or text chunks: the same art gives the same bytes
        icon(size, maskable).save(tmp, format="PNG", optimize=True)
        os.replace(tmp, path)
        print(f"icon: {size}x{size}{' maskable' if maskable else ''} {os.path.relpath(path, common.ROOT)}")


if __name__ == "__main__":
    main()
