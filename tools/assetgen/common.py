"""Paths and helpers shared by the asset generators."""

import os
import re
import shutil
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(TOOLS))
SRC = os.path.join(ROOT, "assets-src")
OUT = os.path.join(ROOT, "assets")


def fail(message):
    print(f"assetgen: {message}", file=sys.stderr)
    sys.exit(1)


def svg_size(path):
    """The pixel size an SVG declares on its root element; frames are drawn at exactly that size."""
    with open(path, encoding="utf-8") as f:
        head = f.read(4096)
    root = re.search(r"<svg\b[^>]*>", head, re.S)
    if not root:
        fail(f"{path}: no <svg> element")
    attrs = dict(re.findall(r'\b(width|height)="([^"]*)"', root.group(0)))
    try:
        return int(attrs["width"]), int(attrs["height"])
    except (KeyError, ValueError):
        fail(f"{path}: the root element needs integer width and height in pixels")


def rasterise(svg_path, png_path):
    """Renders an SVG at its declared size with librsvg; any complaint of the renderer is fatal."""
    tool = shutil.which("rsvg-convert")
    if tool is None:
        fail("rsvg-convert not found (Debian package librsvg2-bin)")
    w, h = svg_size(svg_path)
    run = subprocess.run([tool, "-w", str(w), "-h", str(h), "-f", "png", "-o", png_path, svg_path],
                         capture_output=True, text=True)
    if run.returncode != 0 or run.stderr.strip():
        fail(f"{svg_path}: rsvg-convert failed: {run.stderr.strip()}")
    return w, h
