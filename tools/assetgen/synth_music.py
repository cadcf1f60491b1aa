"""Step sequencer of the sound generator: turns a music recipe into a mono track.

A recipe names instruments (pad, bass, arp, lead and drums) and a list of sections, each a run of bars
with one chord per bar, the instruments that play and, optionally, a lead melody and pattern
overrides. Patterns are strings with one character per step (16 steps to a 4/4 bar by default).

Loops are rendered circularly: notes and echoes that ring past the end are folded back onto the
start and stateful filters are warmed up with the end of the track, so the last sample leads into
the first as if the track had simply gone on.
"""

import math

import numpy as np

import synth

CHORD_SHAPES = {
    "": (0, 4, 7),
    "m": (0, 3, 7),
    "7": (0, 4, 7, 10),
    "m7": (0, 3, 7, 10),
    "maj7": (0, 4, 7, 11),
    "sus2": (0, 2, 7),
    "sus4": (0, 5, 7),
    "dim": (0, 3, 6),
    "5": (0, 7),
}

BASS_DEGREES = {"1": 0, "3": None, "5": 7, "8": 12, "4": 5, "7": 10, "b": -12}


def parse_chord(name):
    """Root pitch class and intervals of a chord symbol such as "Am", "F", "Bb", "E7" or "Dsus4"."""
    root = name[0]
    i = 1
    while i < len(name) and name[i] in "#b" and not name[i:].startswith("b5"):
        i += 1
    pitch = synth.NOTE_NAMES.get(root.upper())
    if pitch is None:
        raise ValueError(f"bad chord {name!r}")
    pitch += name[1:i].count("#") - name[1:i].count("b")
    quality = name[i:]
    if quality not in CHORD_SHAPES:
        raise ValueError(f"unknown chord quality in {name!r}")
    return pitch % 12, CHORD_SHAPES[quality]


class Track:
    """A recipe compiled into timed notes, rendered into one float buffer."""

    def __init__(self, recipe, name):
        self.recipe = recipe
        self.name = name
        self.tempo = float(recipe["tempo"])
        self.steps_per_beat = int(recipe.get("steps_per_beat", 4))
        self.beats_per_bar = int(recipe.get("beats_per_bar", 4))
        self.steps_per_bar = self.steps_per_beat * self.beats_per_bar
        self.step_seconds = 60.0 / self.tempo / self.steps_per_beat
        self.loop = bool(recipe.get("loop", False))
        self.tail_seconds = float(recipe.get("tail", 3.0))
        self.instruments = recipe["instruments"]
        self.rng = np.random.default_rng(int(recipe.get("seed", 1)))
        self.bars = []  # (chord, section) per bar
        for section in recipe["sections"]:
            for _ in range(int(section.get("repeat", 1))):
                for chord in section["chords"]:
                    self.bars.append((chord, section))
        self.length = synth.samples(len(self.bars) * self.steps_per_bar * self.step_seconds)
        total = self.length + synth.samples(self.tail_seconds)
        self.parts = {key: np.zeros(total) for key in self.instruments}

    def fail(self, message):
        raise ValueError(f"{self.name}: {message}")

    def step_start(self, bar, step):
        return synth.samples((bar * self.steps_per_bar + step) * self.step_seconds)

    def pattern(self, part, section):
        pattern = section.get("patterns", {}).get(part, self.instruments[part].get("pattern", ""))
        pattern = pattern.replace(" ", "")
        if len(pattern) != self.steps_per_bar:
            self.fail(f"pattern of {part} has {len(pattern)} steps, a bar has {self.steps_per_bar}")
        return pattern

    # --- rendering -------------------------------------------------------------------------------

    def render(self):
        voicing = None
        section_bar = {}
        for bar, (chord, section) in enumerate(self.bars):
            root, shape = parse_chord(chord)
            for part in section["play"]:
                if part not in self.instruments:
                    self.fail(f"section plays unknown instrument {part!r}")
                kind = self.instruments[part]["type"]
                if kind == "pad":
                    voicing = self.pad_bar(part, bar, root, shape, voicing)
                elif kind == "bass":
                    self.bass_bar(part, bar, root, shape, section)
                elif kind == "arp":
                    self.arp_bar(part, bar, root, shape, section)
                elif kind == "lead":
                    pass  # melodies span bars; rendered per section below
                else:
                    self.drum_bar(part, bar, section)
            first = section_bar.setdefault(id(section), bar)
            if first == bar and section.get("lead"):
                self.lead_section(section, bar)
        return self.mix()

    def voice(self, inst, freq_hz, seconds, gate, vibrato=None):
        n = synth.samples(seconds)
        freq = np.full(n, freq_hz)
        if vibrato:
            rate, cents, delay = vibrato[0], vibrato[1], (vibrato[2] if len(vibrato) > 2 else 0.15)
            t = np.arange(n) / synth.RATE
            depth = np.clip((t - delay) / 0.2, 0.0, 1.0) * cents
            freq = freq * 2.0 ** (depth * np.sin(2 * math.pi * rate * t) / 1200.0)
        out = np.zeros(n)
        detune = float(inst.get("detune_cents", 0.0))
        spread = [0.0] if detune == 0.0 else [-detune, detune]
        for cents in spread:
            phase = float(self.rng.uniform(0.0, 1.0)) if detune else 0.0
            out += synth.oscillator(inst.get("wave", "square"), freq * 2.0 ** (cents / 1200.0),
                                    duty=float(inst.get("duty", 0.5)), phase_offset=phase)
        out /= len(spread)
        env = synth.envelope(n, attack=float(inst.get("attack", 0.005)), decay=float(inst.get("decay", 0.3)),
                             sustain=float(inst.get("sustain", 0.0)), release=float(inst.get("release", 0.03)),
                             gate=gate)
        return out * env

    def pad_bar(self, part, bar, root, shape, previous):
        inst = self.instruments[part]
        base = 12 * (int(inst.get("octave", 3)) + 1)
        # pick the inversion nearest the previous chord so the pad moves smoothly
        options = []
        for inversion in range(len(shape)):
            notes = [root + s for s in shape]
            notes = sorted(n + (12 if i < inversion else 0) for i, n in enumerate(notes))
            for shift in (-12, 0, 12):
                options.append([base + n + shift for n in notes])
        centre = base + 7 if previous is None else sum(previous) / len(previous)
        notes = min(options, key=lambda ns: (abs(sum(ns) / len(ns) - centre), ns[0]))
        bar_seconds = self.steps_per_bar * self.step_seconds
        release = float(inst.get("release", 0.4))
        start = self.step_start(bar, 0)
        for number in notes + [base + root - 12]:
            sound = self.voice(inst, synth.midi_freq(number), bar_seconds + release, gate=bar_seconds)
            synth.add_at(self.parts[part], sound, start)
        return notes

    def bass_bar(self, part, bar, root, shape, section):
        inst = self.instruments[part]
        base = 12 * (int(inst.get("octave", 2)) + 1) + root
        pattern = self.pattern(part, section)
        for step, ch in enumerate(pattern):
            if ch in ".-":
                continue
            if ch == "3":
                offset = shape[1]
            elif ch in BASS_DEGREES:
                offset = BASS_DEGREES[ch]
            else:
                self.fail(f"bass step {ch!r}")
            length = 1
            while step + length < len(pattern) and pattern[step + length] == "-":
                length += 1
            gate = length * self.step_seconds * 0.9
            sound = self.voice(inst, synth.midi_freq(base + offset), gate + float(inst.get("release", 0.03)), gate)
            synth.add_at(self.parts[part], sound, self.step_start(bar, step))

    def arp_bar(self, part, bar, root, shape, section):
        inst = self.instruments[part]
        base = 12 * (int(inst.get("octave", 4)) + 1) + root
        for step, ch in enumerate(self.pattern(part, section)):
            if ch == ".":
                continue
            if not ch.isdigit():
                self.fail(f"arp step {ch!r}")
            k = int(ch)
            number = base + shape[k % len(shape)] + 12 * (k // len(shape))
            gate = self.step_seconds * float(inst.get("gate", 0.8))
            sound = self.voice(inst, synth.midi_freq(number), gate + float(inst.get("release", 0.03)), gate)
            synth.add_at(self.parts[part], sound, self.step_start(bar, step))

    def lead_section(self, section, first_bar):
        part = section.get("lead_part", "lead")
        inst = self.instruments[part]
        bars = len(section["chords"]) * int(section.get("repeat", 1))
        tokens = section["lead"].replace("|", " ").split()
        step = 0
        for token in tokens:
            pitch, _, count = token.partition(":")
            count = int(count or 1)
            if pitch != "r":
                gate = count * self.step_seconds * float(inst.get("gate", 0.92))
                sound = self.voice(inst, synth.note_freq(pitch), gate + float(inst.get("release", 0.08)), gate,
                                   vibrato=inst.get("vibrato"))
                start = synth.samples((first_bar * self.steps_per_bar + step) * self.step_seconds)
                synth.add_at(self.parts[part], sound, start)
            step += count
        if step != bars * self.steps_per_bar:
            self.fail(f"lead melody lasts {step} steps, its section {bars * self.steps_per_bar}")

    def drum_bar(self, part, bar, section):
        inst = self.instruments[part]
        for step, ch in enumerate(self.pattern(part, section)):
            if ch == ".":
                continue
            hit = drum(inst, ch, self.rng)
            synth.add_at(self.parts[part], hit, self.step_start(bar, step))

    # --- mixing ----------------------------------------------------------------------------------

    def fold(self, x):
        if not self.loop:
            return x
        out = x[: self.length].copy()
        tail = x[self.length:]
        # anything ringing past the loop end continues at its start
        while len(tail):
            take = min(len(tail), self.length)
            out[:take] += tail[:take]
            tail = tail[take:]
        return out

    def filtered(self, x, inst):
        cutoff = inst.get("cutoff")
        if cutoff is None:
            return x
        sweep = inst.get("cutoff_lfo")  # [period in bars, depth in octaves]
        n = len(x)
        if sweep:
            bar_samples = self.steps_per_bar * self.step_seconds * synth.RATE
            t = np.arange(n)
            cut = float(cutoff) * 2.0 ** (float(sweep[1]) * np.sin(2 * math.pi * t / (float(sweep[0]) * bar_samples)))
        else:
            cut = np.full(n, float(cutoff))
        resonance = float(inst.get("resonance", 0.2))
        if not self.loop:
            return synth.svf(x, cut, resonance)
        warm = min(n, synth.samples(1.0))
        y = synth.svf(np.concatenate([x[-warm:], x]), np.concatenate([cut[-warm:], cut]), resonance)
        return y[warm:]

    def mix(self):
        out = None
        for part, inst in self.instruments.items():
            x = self.filtered(self.fold(self.parts[part]), inst) * float(inst.get("gain", 0.3))
            fx = inst.get("echo")
            if fx:
                x = synth.echo(x, float(fx["delay"]) * 60.0 / self.tempo, float(fx["feedback"]), float(fx["mix"]),
                               circular=self.loop)
            out = x if out is None else out + x
        if not self.loop:
            # trim to the last audible sample plus a short fade so the file ends at rest
            audible = np.nonzero(np.abs(out) > 1e-4 * max(synth.peak(out), 1e-9))[0]
            end = int(audible[-1]) + 1 if len(audible) else len(out)
            out = out[:end]
            fade = min(len(out), synth.samples(0.02))
            out[len(out) - fade:] *= np.linspace(1.0, 0.0, fade)
        return synth.drive(out / max(synth.peak(out), 1e-9), float(self.recipe.get("drive", 0.0)))


def drum(inst, ch, rng):
    """One drum hit; ch is the pattern character ("x" normal, "X" or "o" accented / open)."""
    kind = inst["type"]
    accent = 1.0 if ch in "xX123o" else 0.6
    if ch in "X":
        accent = 1.25
    if kind == "kick":
        n = synth.samples(float(inst.get("decay", 0.35)))
        freq = synth.curve([[0, float(inst.get("high", 150))], [0.07, float(inst.get("low", 48))],
                            [n / synth.RATE, float(inst.get("low", 48)) * 0.9]], n)
        body = synth.oscillator("sine", freq) * synth.envelope(n, attack=0.001, decay=n / synth.RATE)
        click = synth.noise(n, rng) * synth.envelope(n, attack=0.0005, decay=0.006)
        return accent * (body + 0.25 * click)
    if kind in ("snare", "clap"):
        n = synth.samples(float(inst.get("decay", 0.2)))
        grit = synth.noise(n, rng)
        grit = grit - synth.moving_average(grit, 3)
        env = synth.envelope(n, attack=0.001, decay=n / synth.RATE)
        tone = synth.oscillator("sine", synth.curve([[0, 240], [0.05, 180]], n)) * synth.envelope(
            n, attack=0.001, decay=0.08)
        return accent * (grit * env + float(inst.get("tone", 0.5)) * tone)
    if kind == "hat":
        decay = float(inst.get("open_decay", 0.25)) if ch == "o" else float(inst.get("decay", 0.05))
        n = synth.samples(decay)
        hiss = synth.noise(n, rng)
        hiss = hiss - synth.moving_average(hiss, 2)
        return accent * hiss * synth.envelope(n, attack=0.0005, decay=decay)
    if kind == "crash":
        decay = float(inst.get("decay", 1.6))
        n = synth.samples(decay)
        hiss = synth.noise(n, rng)
        hiss = hiss - synth.moving_average(hiss, 3)
        return accent * hiss * synth.envelope(n, attack=0.002, decay=decay)
    if kind == "tom":
        tops = inst.get("pitches", [220, 165, 120])
        top = float(tops[int(ch) - 1]) if ch.isdigit() else float(tops[0])
        n = synth.samples(float(inst.get("decay", 0.3)))
        freq = synth.curve([[0, top], [n / synth.RATE, top * 0.6]], n)
        return synth.oscillator("sine", freq) * synth.envelope(n, attack=0.001, decay=n / synth.RATE)
    raise ValueError(f"unknown drum type {kind!r}")


def render(recipe, name):
    return Track(recipe, name).render()
