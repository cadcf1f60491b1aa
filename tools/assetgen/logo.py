#!/usr/bin/python3
"""Renders the maker's logo, assets-src/logo/tobrin_logo.svg, to the plain image file assets/tobrin_logo.png."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402


def main():
    src = os.path.join(common.SRC, "logo", "tobrin_logo.svg")
    out = os.path.join(common.OUT, "tobrin_logo.png")
    w, h = common.rasterise(src, out)
    print(f"logo: {w}x{h} {os.path.relpath(out, common.ROOT)}")


if __name__ == "__main__":
    main()
