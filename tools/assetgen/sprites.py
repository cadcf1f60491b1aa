#!/usr/bin/python3
"""Builds the sprite sheet assets/pack.png + assets/pack.plist from the SVG sources in assets-src/sprites/.

Every assets-src/sprites/NAME.svg becomes the frame "NAME.png", drawn at the pixel size its root element
declares. The frames are packed with our MaxRects packer (2 px padding, no rotation) and described in an
XML property list of format 2.
"""

import glob
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image  # noqa: E402

import common  # noqa: E402
import packer  # noqa: E402
import plist  # noqa: E402

PADDING = 2


def rect(x, y, w, h):
    return f"{{{{{x},{y}}},{{{w},{h}}}}}"


def build(src_dir, out_png, out_plist, verbose=True):
    sources = sorted(glob.glob(os.path.join(src_dir, "*.svg")))
    if not sources:
        common.fail(f"no SVG sources in {src_dir}")
    images = {}
    with tempfile.TemporaryDirectory() as tmp:
        for svg in sources:
            name = os.path.splitext(os.path.basename(svg))[0] + ".png"
            png = os.path.join(tmp, name)
            w, h = common.rasterise(svg, png)
            img = Image.open(png).convert("RGBA")
            if img.size != (w, h):
                common.fail(f"{svg}: rendered {img.size}, declared {(w, h)}")
            img.load()
            images[name] = img
    sizes = {n: i.size for n, i in images.items()}
    sheet_w, sheet_h, places = packer.pack(sizes, PADDING)

    sheet = Image.new("RGBA", (sheet_w, sheet_h), (0, 0, 0, 0))
    frames = {}
    for name in sorted(images):
        x, y = places[name]
        w, h = sizes[name]
        sheet.paste(images[name], (x, y))
        frames[name] = {
            "frame": rect(x, y, w, h),
            "offset": "{0,0}",
            "rotated": False,
            "sourceColorRect": rect(0, 0, w, h),
            "sourceSize": f"{{{w},{h}}}",
        }
    sheet.save(out_png, optimize=True)
    plist.write(out_plist, {
        "frames": frames,
        "metadata": {
            "format": 2,
            "textureFileName": os.path.basename(out_png),
            "size": f"{{{sheet_w},{sheet_h}}}",
        },
    })
    if verbose:
        print(f"sprites: {len(frames)} frames into {sheet_w}x{sheet_h} {os.path.relpath(out_png, common.ROOT)}")
    return sizes


def main():
    build(os.path.join(common.SRC, "sprites"), os.path.join(common.OUT, "pack.png"),
          os.path.join(common.OUT, "pack.plist"), verbose=True)
    if "--list" in sys.argv:
        data = plist.read(os.path.join(common.OUT, "pack.plist"))
        for name, frame in sorted(data["frames"].items()):
            print(f"  {name:32s} {frame['sourceSize']}")


if __name__ == "__main__":
    main()
