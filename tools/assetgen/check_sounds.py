#!/usr/bin/python3
"""Checks the committed sounds against their masters, with sox measuring both.

For every recipe in assets-src/sounds/ the master is rendered again at synth.RATE in 16 bits into a
temporary folder. The committed assets/sounds/NAME.ogg must then be mono Ogg Vorbis at the rate
sounds.FORMAT gives its kind (sox --i), decode to as many samples as its master to within one
sample of the file, and keep its loudness (sox stats: RMS level within RMS_DB, peak level within
PEAK_DB, no clipping). A loop must also run from its last sample into its first with no step larger
than the track's own 99.9th-percentile step, and stay seamless when played twice in a row (the
seam's neighbourhood as loud as the rest of the track). Exits 1 with one line per finding.

Usage: check_sounds.py [NAME ...]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy as np  # noqa: E402

import sounds  # noqa: E402
import synth  # noqa: E402

RMS_DB = 0.5
PEAK_DB = 1.5


def sox_info(path):
    def ask(flag):
        return subprocess.run(["sox", "--i", flag, path], check=True, capture_output=True, text=True).stdout.strip()

    out = [ask(flag) for flag in ("-r", "-c", "-b", "-e", "-s")]
    return {"rate": int(out[0]), "channels": int(out[1]), "bits": int(out[2].split("-")[0]),
            "encoding": out[3].strip(), "samples": int(out[4])}


def sox_stats(path, *effects):
    """sox's stats of a file (after optional effects) as {name: value}."""
    err = subprocess.run(["sox", path, "-n", *effects, "stats"], check=True, capture_output=True, text=True).stderr
    stats = {}
    for line in err.splitlines():
        parts = line.rsplit(None, 1)
        if len(parts) == 2:
            try:
                stats[parts[0].strip()] = float(parts[1])
            except ValueError:
                pass
    return stats


def check(name, recipe, tmp):
    problems = []
    packed = os.path.join(sounds.OUT, name + sounds.EXTENSION)
    if not os.path.isfile(packed):
        return [f"{packed}: missing"]
    # sox measures the decoded samples, which are what the game plays
    path = os.path.join(tmp, name + "-decoded.wav")
    subprocess.run(["sox", packed, "-b", "16", "-e", "signed-integer", path], check=True)
    master = sounds.render_master(recipe, name)
    master_path = os.path.join(tmp, name + ".wav")
    synth.write_wav(master_path, master)

    packed_info = sox_info(packed)
    info = sox_info(path)
    rate, _ = sounds.FORMAT[recipe["kind"]]
    want = {"rate": rate, "channels": 1, "encoding": "Vorbis"}
    for key, value in want.items():
        if packed_info[key] != value:
            problems.append(f"{packed}: {key} is {packed_info[key]}, not {value}")
    master_info = sox_info(master_path)
    master_seconds = master_info["samples"] / master_info["rate"]
    seconds = info["samples"] / info["rate"]
    if abs(seconds - master_seconds) > 1.0 / info["rate"]:
        problems.append(f"{path}: lasts {seconds:.5f} s, its master {master_seconds:.5f} s")

    got, ref = sox_stats(path), sox_stats(master_path)
    for key, tolerance in (("RMS lev dB", RMS_DB), ("Pk lev dB", PEAK_DB)):
        if abs(got[key] - ref[key]) > tolerance:
            problems.append(f"{path}: {key} {got[key]:.2f}, its master {ref[key]:.2f} (more than {tolerance} dB apart)")
    if got["Pk lev dB"] >= 0.0:
        problems.append(f"{path}: clips")

    if recipe.get("loop"):
        x = sounds.read_wav(path)
        step, typical = sounds.seam_report(x)
        if step > typical:
            problems.append(f"{path}: the loop seam steps by {step:.4f}, the track's 99.9th percentile is {typical:.4f}")
        # played twice in a row: a click or a gap at the seam would show in the half second around it
        twice = os.path.join(tmp, name + "-twice.wav")
        subprocess.run(["sox", path, path, twice], check=True)
        around = sox_stats(twice, "trim", f"{seconds - 0.25}", "0.5")
        if around["Pk lev dB"] > got["Pk lev dB"] + 0.01:
            problems.append(f"{path}: the seam peaks at {around['Pk lev dB']:.2f} dB, above the track")
        if around["RMS lev dB"] < got["RMS lev dB"] - 12.0:
            problems.append(f"{path}: the seam drops to {around['RMS lev dB']:.2f} dB RMS (a gap)")
    status = "ok" if not problems else "FAILED"
    print(f"{name:14s} {packed_info['encoding']} {info['rate']} Hz {seconds:7.3f} s (master {master_seconds:7.3f} s)"
          f"  rms {got['RMS lev dB']:6.2f} ({ref['RMS lev dB']:6.2f})  peak {got['Pk lev dB']:6.2f}"
          f" ({ref['Pk lev dB']:6.2f})  {status}")
    return problems


def main(argv):
    names = sounds.recipe_names()
    wanted = argv or names
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in wanted:
            if name not in names:
                problems.append(f"no recipe {name}.json")
                continue
            problems += check(name, sounds.load_recipe(name), tmp)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
