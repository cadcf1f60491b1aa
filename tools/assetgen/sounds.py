#!/usr/bin/python3
"""Builds assets/sounds/*.ogg from the recipes in assets-src/sounds/*.json with our own synthesiser.

An effect recipe ("kind": "effect") mixes layers: tones with a frequency curve, filtered noise and
note sequences, each with its own envelope. A music recipe ("kind": "music") is rendered by the step
sequencer in synth_music.py. Everything is rendered at synth.RATE (22050 Hz), the master, and
encoded at that rate as mono Ogg Vorbis by Debian's oggenc (vorbis-tools) at the quality FORMAT
gives its kind. The master is normalised to the peak level its recipe asks for and the file keeps
its gain. Loops are checked at their seam before and after encoding (the decoded file is what the
game plays). check_sounds.py compares the written files with their masters.

oggenc gets a fixed stream serial number (one per name), so the same recipe always gives the same
bytes.

Usage: sounds.py [--check] [NAME ...]   (--check renders and reports without writing)
"""

import json
import os
import subprocess
import sys
import shutil
import tempfile
import wave
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy as np  # noqa: E402

import common  # noqa: E402
import synth  # noqa: E402
import synth_music  # noqa: E402

RECIPES = os.path.join(common.SRC, "sounds")
OUT = os.path.join(common.OUT, "sounds")
# kind: (sample rate, oggenc quality). Music at 3 (about 45 kbit/s for mono at 22 kHz): its pad and
# echoes are where a lower quality smears first; effects at 4, short and near full scale.
FORMAT = {"music": (synth.RATE, 3), "effect": (synth.RATE, 4)}
EXTENSION = ".ogg"
# seconds of silence before a one-shot
LEAD_IN = 0.008
# the highest peak a decoded file may reach (-0.3 dBFS)
MAX_DECODED_PEAK = 10 ** (-0.3 / 20)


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


def render_master(recipe, name):
    """The sound at synth.RATE, normalised to its peak level."""
    if recipe["kind"] == "music":
        x = synth_music.render(recipe, name)
    elif recipe["kind"] == "effect":
        x = render_effect(recipe)
    else:
        raise ValueError(f"unknown kind {recipe['kind']!r}")
    x = synth.normalise(x, float(recipe["peak_db"]))
    if not recipe.get("loop"):
        # The coder spreads a sharp attack a few milliseconds back (pre-echo): a one-shot starts
        # with a moment of silence so that its first decoded sample is still at rest.
        x = np.concatenate([np.zeros(synth.samples(LEAD_IN)), x])
    return x


def to_file_rate(recipe, master):
    """The master at its file's rate and the same gain, so it keeps its loudness.

    A one-shot still starts and ends at rest: the coder smears a sharp attack over a few
    samples, so its first millisecond fades in, and its last 10 ms fade out as the master's do.
    """
    loop = bool(recipe.get("loop"))
    rate = FORMAT[recipe["kind"]][0]
    x = master.copy() if rate == synth.RATE else synth.resample(master, rate, circular=loop)
    if not loop:
        rise = min(len(x), int(round(0.001 * rate)))
        x[:rise] *= np.linspace(0.0, 1.0, rise)
        fade = min(len(x), int(round(0.01 * rate)))
        x[len(x) - fade:] *= np.linspace(1.0, 0.0, fade)
    return x


def seam_check(name, x, rate):
    step, typical = seam_report(x)
    if step > typical:
        raise ValueError(f"{name}: the loop seam jumps by {step:.4f}")
    if len(x) < 30.0 * rate:
        raise ValueError(f"{name}: a loop must last at least 30 s")
    return f"  seam step {step:.4f} (99.9% of steps below {typical:.4f})"


def load_recipe(name):
    with open(os.path.join(RECIPES, name + ".json"), encoding="utf-8") as f:
        return json.load(f)


def recipe_names():
    if not os.path.isdir(RECIPES):
        common.fail(f"no recipe folder {RECIPES}")
    return sorted(f[:-5] for f in os.listdir(RECIPES) if f.endswith(".json"))


def encode(name, x, rate, quality, path):
    """x as mono Ogg Vorbis at path (through a temporary file, renamed over it)."""
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, name + ".wav")
        synth.write_wav(wav, x, rate, 16)
        out = path + ".tmp"
        serial = zlib.crc32(name.encode()) & 0x7FFFFFFF
        subprocess.run(["oggenc", "--quiet", "-q", str(quality), "-s", str(serial), "--discard-comments",
                        "-o", out, wav], check=True)
        os.replace(out, path)


def decode(path, tmp):
    """The samples of a sound file as floats, decoded by sox."""
    wav = os.path.join(tmp, os.path.basename(path) + ".decoded.wav")
    subprocess.run(["sox", path, "-b", "16", "-e", "signed-integer", wav], check=True)
    return read_wav(wav)


def read_wav(path):
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
        width = w.getsampwidth()
    if width == 1:
        return (np.frombuffer(raw, dtype=np.uint8).astype(float) - 128.0) / 127.0
    return np.frombuffer(raw, dtype="<i2").astype(float) / 32767.0


def build(name, recipe, write):
    master = render_master(recipe, name)
    if recipe.get("loop"):
        seam_check(name, master, synth.RATE)
    x = to_file_rate(recipe, master)
    rate, quality = FORMAT[recipe["kind"]]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, name + EXTENSION)
        encode(name, x, rate, quality, path)
        # what the game will play is the decoded file: it is the one checked
        decoded = decode(path, tmp)
        if synth.peak(decoded) > MAX_DECODED_PEAK:
            # the coder overshoots a sound that peaks near full scale: that one is encoded a
            # little lower, by just what keeps it from clipping
            x = x * (MAX_DECODED_PEAK / synth.peak(decoded))
            encode(name, x, rate, quality, path)
            decoded = decode(path, tmp)
        line = (f"{name:14s} {len(decoded) / rate:6.2f} s  vorbis q{quality} {rate:5d} Hz {os.path.getsize(path):7d} bytes"
                f"  peak {synth.db(synth.peak(decoded)):6.1f} dBFS  rms {synth.db(synth.rms(decoded)):6.1f} dBFS"
                f" (master {synth.db(synth.peak(master)):6.1f}, {synth.db(synth.rms(master)):6.1f})")
        if recipe.get("loop"):
            line += seam_check(name, decoded, rate)
        if write:
            os.makedirs(OUT, exist_ok=True)
            target = os.path.join(OUT, name + EXTENSION)
            shutil.copyfile(path, target + ".tmp")
            os.replace(target + ".tmp", target)
    print(line)
    return x


def main(argv):
    write = "--check" not in argv
    wanted = [a for a in argv if not a.startswith("--")]
    names = recipe_names()
    for name in wanted:
        if name not in names:
            common.fail(f"no recipe {name}.json in {RECIPES}")
    for name in wanted or names:
        path = os.path.join(RECIPES, name + ".json")
        try:
            build(name, load_recipe(name), write)
        except (ValueError, KeyError, TypeError) as e:
            common.fail(f"{path}: {e}")


if __name__ == "__main__":
    main(sys.argv[1:])
