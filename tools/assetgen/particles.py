#!/usr/bin/python3
"""Writes the particle definitions assets/NAME.plist from assets-src/particles/NAME.json.

The JSON sources hold exactly the keys of the particle plist format (keys starting with "_" are notes
and are dropped). Every key must be present with a number of the right kind, and the texture must be a
frame of the sprite sheet, so a typo fails here rather than as an odd effect in the game.
"""

import glob
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
import plist  # noqa: E402

INTEGER_KEYS = ["maxParticles", "emitterType", "blendFuncSource", "blendFuncDestination"]
REAL_KEYS = [
    "duration", "angle", "angleVariance", "speed", "speedVariance", "gravityx", "gravityy",
    "radialAcceleration", "radialAccelVariance", "tangentialAcceleration", "tangentialAccelVariance",
    "particleLifespan", "particleLifespanVariance", "startParticleSize", "startParticleSizeVariance",
    "finishParticleSize", "finishParticleSizeVariance", "rotationStart", "rotationStartVariance",
    "rotationEnd", "rotationEndVariance",
    "startColorRed", "startColorGreen", "startColorBlue", "startColorAlpha",
    "startColorVarianceRed", "startColorVarianceGreen", "startColorVarianceBlue", "startColorVarianceAlpha",
    "finishColorRed", "finishColorGreen", "finishColorBlue", "finishColorAlpha",
    "finishColorVarianceRed", "finishColorVarianceGreen", "finishColorVarianceBlue", "finishColorVarianceAlpha",
    "sourcePositionx", "sourcePositiony", "sourcePositionVariancex", "sourcePositionVariancey",
    "maxRadius", "maxRadiusVariance", "minRadius", "rotatePerSecond", "rotatePerSecondVariance",
]
STRING_KEYS = ["textureFileName"]
# the order keys are written in: emitter, motion, life and size, rotation, colours, placement, blending
ORDER = (["maxParticles", "duration", "emitterType"] + REAL_KEYS[1:] + ["blendFuncSource", "blendFuncDestination"]
         + STRING_KEYS)
BLEND_FACTORS = {0, 1, 768, 769, 770, 771, 772, 773, 774, 775}


def convert(src, frames):
    """Returns the plist dict for one JSON source; exits with a message naming the file on bad input."""
    try:
        with open(src, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        common.fail(f"{src}: {e}")
    if not isinstance(data, dict):
        common.fail(f"{src}: expected a JSON object")
    data = {k: v for k, v in data.items() if not k.startswith("_")}
    known = INTEGER_KEYS + REAL_KEYS + STRING_KEYS
    missing = [k for k in known if k not in data]
    unknown = sorted(set(data) - set(known))
    if missing or unknown:
        common.fail(f"{src}: missing keys {missing}, unknown keys {unknown}")
    out = {}
    for key in ORDER:
        value = data[key]
        if key in INTEGER_KEYS:
            if not isinstance(value, int) or isinstance(value, bool):
                common.fail(f"{src}: {key} must be an integer")
            out[key] = value
        elif key in REAL_KEYS:
            if not isinstance(value, (int, float)) or isinstance(value, bool):
                common.fail(f"{src}: {key} must be a number")
            out[key] = float(value)
        else:
            if not isinstance(value, str):
                common.fail(f"{src}: {key} must be a string")
            out[key] = value
    if out["maxParticles"] < 1 or out["particleLifespan"] <= 0:
        common.fail(f"{src}: maxParticles must be positive and particleLifespan above zero")
    if out["emitterType"] not in (0, 1):
        common.fail(f"{src}: emitterType is 0 (gravity) or 1 (radius)")
    for key in ("blendFuncSource", "blendFuncDestination"):
        if out[key] not in BLEND_FACTORS:
            common.fail(f"{src}: {key} {out[key]} is not a blend factor")
    for key in REAL_KEYS:
        if key.startswith(("startColor", "finishColor")) and not 0.0 <= out[key] <= 1.0:
            common.fail(f"{src}: {key} must lie in [0, 1]")
    if out["textureFileName"] not in frames:
        common.fail(f"{src}: texture {out['textureFileName']} is not a frame of the sprite sheet")
    return out


def main():
    frames = {os.path.splitext(os.path.basename(p))[0] + ".png"
              for p in glob.glob(os.path.join(common.SRC, "sprites", "*.svg"))}
    sources = sorted(glob.glob(os.path.join(common.SRC, "particles", "*.json")))
    if not sources:
        common.fail("no particle sources in assets-src/particles")
    for src in sources:
        name = os.path.splitext(os.path.basename(src))[0] + ".plist"
        plist.write(os.path.join(common.OUT, name), convert(src, frames))
        print(f"particles: assets/{name}")


if __name__ == "__main__":
    main()
