#!/usr/bin/python3
"""Builds assets/sounds/*.wav from the recipes in assets-src/sounds/*.json with our own synthesiser.

An effect recipe ("kind": "effect") mixes layers: tones with a frequency curve, filtered noise and
note sequences, each with its own envelope. A music recipe ("kind": "music") is rendered by the step
sequencer in synth_music.py. Every file is mono 16-bit PCM at 22050 Hz, normalised to the peak level
its recipe asks for. Loops are checked at their seam before they are written.

Usage: sounds.py [--check] [NAME ...]   (--check renders and reports without writing)
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy as np  # noqa: E402

import common  # noqa: E402
import synth  # noqa: E402
import synth_music  # noqa: E402

RECIPES = os.path.join(common.SRC, "sounds")
OUT = os.path.join(common.OUT, "sounds")


def layer_signal(layer, n, rng):
    kind = layer["type"]
    if kind == "tone":
        freq = synth.curve(layer["freq"], n, layer.get("freq_mode", "exp"))
        vibrato = layer.get("vibrato")
        if vibrato:
            t = np.arange(n) / synth.RATE
            freq = freq * 2.0 ** (float(vibrato[1]) * np.sin(2 * np.pi * float(vibrato[0]) * t) / 1200.0)
        out = synth.oscillator(layer.get("wave", "sine"), freq, duty=float(layer.get("duty", 0.5)))
        for cents in layer.get("unison", []):
            out = out + synth.oscillator(layer.get("wave", "sine"), freq * 2.0 ** (float(cents) / 1200.0),
                                         duty=float(layer.get("duty", 0.5)), phase_offset=0.25)
        return out / (1 + len(layer.get("unison", [])))
    if kind == "noise":
        out = synth.noise(n, rng)
        hold = int(layer.get("sample_hold", 1))
        if hold > 1:
            # held noise sounds grainier and lower: the crackle of debris rather than hiss
            out = np.repeat(out[:: hold], hold)[:n]
        return out
    raise ValueError(f"unknown layer type {kind!r}")


def envelope_for(spec, n):
    spec = spec or {}
    return synth.envelope(n, attack=float(spec.get("attack", 0.002)), decay=float(spec.get("decay", n / synth.RATE)),
                          sustain=float(spec.get("sustain", 0.0)), release=float(spec.get("release", 0.01)),
                          gate=spec.get("gate"))


def render_layer(layer, rng):
    if layer["type"] == "notes":
        return render_notes(layer, rng)
    n = synth.samples(float(layer["duration"]))
    x = layer_signal(layer, n, rng)
    flt = layer.get("filter")
    if flt:
        cutoff = synth.curve(flt["cutoff"], n, flt.get("mode_curve", "exp"))
        x = synth.svf(x, cutoff, float(flt.get("resonance", 0.3)), flt.get("mode", "lowpass"))
    x = synth.drive(x, float(layer.get("drive", 0.0)))
    tremolo = layer.get("tremolo")
    if tremolo:
        t = np.arange(n) / synth.RATE
        x = x * (1.0 - float(tremolo[1]) * 0.5 * (1.0 + np.sin(2 * np.pi * float(tremolo[0]) * t)))
    return x * envelope_for(layer.get("env"), n)


def render_notes(layer, rng):
    """A phrase of notes [[name, start, length], ...] on one voice, each note with the layer envelope."""
    end = max(float(s) + float(d) for _, s, d in layer["notes"]) + float(layer.get("env", {}).get("release", 0.01))
    buf = np.zeros(synth.samples(end) + 1)
    for name, start, length in layer["notes"]:
        sub = dict(layer, type="tone", freq=synth.note_freq(name), duration=float(length))
        sub.pop("notes")
        synth.add_at(buf, render_layer(sub, rng), synth.samples(float(start)))
    return buf


def render_effect(recipe):
    rng = np.random.default_rng(int(recipe.get("seed", 1)))
    total = synth.samples(float(recipe["duration"]))
    buf = np.zeros(total)
    for layer in recipe["layers"]:
        x = render_layer(layer, rng) * float(layer.get("gain", 1.0))
        synth.add_at(buf, x, synth.samples(float(layer.get("start", 0.0))))
    fx = recipe.get("echo")
    if fx:
        buf = synth.echo(buf, float(fx["delay"]), float(fx["feedback"]), float(fx["mix"]))
    buf = synth.drive(buf / synth.peak(buf), float(recipe.get("drive", 0.0)))
    # the file must end at rest whatever the layers left ringing
    fade = min(total, synth.samples(0.01))
    buf[total - fade:] *= np.linspace(1.0, 0.0, fade)
    return buf


def seam_report(x):
    """How smoothly a loop's end runs into its start, compared with the track's own motion."""
    step = abs(float(x[0]) - float(x[-1]))
    typical = float(np.percentile(np.abs(np.diff(x)), 99.9))
    return step, typical


def build(name, recipe, write):
    if recipe["kind"] == "music":
        x = synth_music.render(recipe, name)
    elif recipe["kind"] == "effect":
        x = render_effect(recipe)
    else:
        raise ValueError(f"unknown kind {recipe['kind']!r}")
    x = synth.normalise(x, float(recipe["peak_db"]))
    line = (f"{name:14s} {len(x) / synth.RATE:6.2f} s  peak {synth.db(synth.peak(x)):6.1f} dBFS"
            f"  rms {synth.db(synth.rms(x)):6.1f} dBFS")
    if recipe.get("loop"):
        step, typical = seam_report(x)
        line += f"  seam step {step:.4f} (99.9% of steps below {typical:.4f})"
        if step > typical:
            raise ValueError(f"{name}: the loop seam jumps by {step:.4f}")
        if len(x) < synth.samples(30.0):
            raise ValueError(f"{name}: a loop must last at least 30 s")
    print(line)
    if write:
        os.makedirs(OUT, exist_ok=True)
        synth.write_wav(os.path.join(OUT, name + ".wav"), x)
    return x


def main(argv):
    write = "--check" not in argv
    wanted = [a for a in argv if not a.startswith("--")]
    if not os.path.isdir(RECIPES):
        common.fail(f"no recipe folder {RECIPES}")
    names = sorted(f[:-5] for f in os.listdir(RECIPES) if f.endswith(".json"))
    for name in wanted:
        if name not in names:
            common.fail(f"no recipe {name}.json in {RECIPES}")
    for name in wanted or names:
        path = os.path.join(RECIPES, name + ".json")
        try:
            with open(path, encoding="utf-8") as f:
                recipe = json.load(f)
            build(name, recipe, write)
        except (ValueError, KeyError, TypeError) as e:
            common.fail(f"{path}: {e}")


if __name__ == "__main__":
    main(sys.argv[1:])
