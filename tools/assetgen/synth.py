"""Signal primitives of the sound generator: oscillators, envelopes, filters, delays and WAV output.

Everything works on float64 numpy arrays at one sample rate (RATE). Oscillators take a frequency per
sample, so sweeps and vibrato need no special case. Band-limited saw and square use polyBLEP so that
high notes at 22.05 kHz do not fold back into audible aliasing. The files are written at a lower rate
(resample) and in 8 or 16 bits (write_wav).
"""

import math
import os
import wave

import numpy as np

RATE = 22050

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def samples(seconds):
    return int(round(seconds * RATE))


def note_number(name):
    """MIDI note number of a name such as "A4", "C#5" or "Bb2" (A4 = 69)."""
    letter = name[0].upper()
    if letter not in NOTE_NAMES:
        raise ValueError(f"bad note name {name!r}")
    rest = name[1:]
    shift = 0
    while rest and rest[0] in "#b":
        shift += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    try:
        octave = int(rest)
    except ValueError:
        raise ValueError(f"bad note name {name!r}") from None
    return 12 * (octave + 1) + NOTE_NAMES[letter] + shift


def midi_freq(number):
    return 440.0 * 2.0 ** ((number - 69) / 12.0)


def note_freq(name):
    return midi_freq(note_number(name))


def curve(points, n, mode="exp"):
    """A per-sample control curve through breakpoints [[seconds, value], ...].

    "exp" interpolates geometrically (natural for frequencies), "linear" arithmetically and "step"
    holds each value until the next breakpoint. A single number is a constant curve.
    """
    if isinstance(points, (int, float)):
        return np.full(n, float(points))
    times = np.array([p[0] for p in points], dtype=float) * RATE
    values = np.array([p[1] for p in points], dtype=float)
    idx = np.arange(n, dtype=float)
    if mode == "step":
        pos = np.searchsorted(times, idx, side="right") - 1
        return values[np.clip(pos, 0, len(values) - 1)]
    if mode == "exp":
        if np.any(values <= 0):
            raise ValueError("exponential curves need positive values")
        return np.exp(np.interp(idx, times, np.log(values)))
    return np.interp(idx, times, values)


def _phase(freq):
    """Running phase in cycles [0, 1) and the per-sample increment for a per-sample frequency."""
    inc = freq / RATE
    phase = np.cumsum(inc) - inc[0]
    return phase % 1.0, inc


def _blep(t, dt):
    """PolyBLEP residual that smooths a unit step at phase 0 (t, dt in cycles)."""
    out = np.zeros_like(t)
    dt = np.maximum(dt, 1e-9)
    low = t < dt
    x = t[low] / dt[low]
    out[low] = x + x - x * x - 1.0
    high = t > 1.0 - dt
    x = (t[high] - 1.0) / dt[high]
    out[high] = x * x + x + x + 1.0
    return out


def oscillator(wave_name, freq, duty=0.5, phase_offset=0.0):
    """One oscillator voice; freq is an array with one frequency per output sample."""
    t, dt = _phase(freq)
    t = (t + phase_offset) % 1.0
    if wave_name == "sine":
        return np.sin(2.0 * math.pi * t)
    if wave_name == "triangle":
        return 1.0 - 4.0 * np.abs(t - 0.5)
    if wave_name == "saw":
        return 2.0 * t - 1.0 - _blep(t, dt)
    if wave_name == "square":
        naive = np.where(t < duty, 1.0, -1.0)
        return naive + _blep(t, dt) - _blep((t + 1.0 - duty) % 1.0, dt)
    raise ValueError(f"unknown waveform {wave_name!r}")


def envelope(n, attack=0.002, decay=0.2, sustain=0.0, release=0.01, gate=None):
    """Amplitude envelope of n samples.

    Linear attack, then an exponential fall towards the sustain level (decay = time to fall by 60 dB),
    held until the gate closes (gate seconds, default: the end minus the release), then a linear
    release that reaches exactly zero at the last sample so that no sound ends on a step.
    """
    t = np.arange(n) / RATE
    a = max(attack, 1.0 / RATE)
    level = np.where(t < a, t / a, sustain + (1.0 - sustain) * np.exp(-(t - a) * 6.9 / max(decay, 1e-4)))
    off = (n / RATE - release) if gate is None else gate
    off = max(0.0, min(off, n / RATE))
    r = max(release, 1.0 / RATE)
    i_off = min(int(off * RATE), n - 1) if n else 0
    if n:
        tail = np.clip(1.0 - (t - off) / r, 0.0, 1.0)
        level = np.where(t >= off, level[i_off] * tail, level)
        level[-1] = 0.0
    return level


def noise(n, rng):
    return rng.uniform(-1.0, 1.0, n)


def moving_average(x, width):
    width = max(1, int(width))
    if width == 1:
        return x.copy()
    kernel = np.ones(width) / width
    return np.convolve(x, kernel, mode="same")


def svf(x, cutoff, resonance=0.5, mode="lowpass"):
    """State-variable filter with a per-sample cutoff (Hz); resonance 0 (none) to about 0.95.

    A sample loop, so it is kept for effects and for single passes over music tracks.
    """
    cutoff = np.broadcast_to(np.asarray(cutoff, dtype=float), x.shape)
    f = 2.0 * np.sin(math.pi * np.clip(cutoff, 20.0, RATE * 0.3) / RATE)
    q = 2.0 * (1.0 - min(max(resonance, 0.0), 0.95))
    low = band = 0.0
    out = np.empty_like(x)
    pick = {"lowpass": 0, "highpass": 1, "bandpass": 2}[mode]
    for i in range(len(x)):
        fi = f[i]
        # two passes per sample keep the filter stable up to the clamp above
        for _ in range(2):
            low += fi * 0.5 * band
            high = x[i] - low - q * band
            band += fi * 0.5 * high
        out[i] = low if pick == 0 else (high if pick == 1 else band)
    return out


def one_pole_lowpass(x, cutoff):
    """Gentle fixed low-pass, used to soften mixes; vectorised as a short exponential FIR."""
    a = math.exp(-2.0 * math.pi * cutoff / RATE)
    length = max(2, int(math.ceil(math.log(1e-4) / math.log(a))) if a > 0 else 2)
    kernel = (1.0 - a) * a ** np.arange(length)
    return np.convolve(x, kernel)[: len(x)]


def drive(x, amount):
    """Soft saturation; amount 0 leaves the signal as it is."""
    if amount <= 0:
        return x
    return np.tanh(x * (1.0 + amount)) / math.tanh(1.0 + amount)


def echo(x, delay, feedback, mix, taps=6, circular=False):
    """Feedback echo; circular wraps the echoes of the end round to the start (for loops)."""
    d = samples(delay)
    wet = np.zeros_like(x)
    gain = 1.0
    for k in range(1, taps + 1):
        gain *= feedback
        shift = d * k
        if circular:
            wet += gain * np.roll(x, shift)
        elif shift < len(x):
            wet[shift:] += gain * x[: len(x) - shift]
    return x + mix * wet


def add_at(buf, signal, start):
    """Mixes signal into buf from sample start, dropping what falls past the end."""
    if start >= len(buf):
        return
    end = min(len(buf), start + len(signal))
    buf[start:end] += signal[: end - start]


def peak(x):
    return float(np.max(np.abs(x))) if len(x) else 0.0


def rms(x):
    return float(np.sqrt(np.mean(x * x))) if len(x) else 0.0


def db(value):
    return 20.0 * math.log10(max(value, 1e-12))


def normalise(x, peak_db):
    """Scales x so that its peak sits at peak_db dBFS."""
    p = peak(x)
    if p == 0.0:
        raise ValueError("silent signal")
    return x * (10.0 ** (peak_db / 20.0) / p)


def resample(x, rate_out, circular=False):
    """x (at RATE) at rate_out, band-limited in the frequency domain.

    The spectrum is cut at the new Nyquist frequency with a raised-cosine edge over its top tenth, so
    nothing folds back and the cut does not ring. circular treats x as one period of a loop (the
    result loops as seamlessly as x); otherwise silence is added past the end while filtering, so
    the end does not leak into the start.
    """
    n = len(x)
    m = int(round(n * rate_out / RATE))
    pad = 0 if circular else samples(0.1)
    src = np.concatenate([x, np.zeros(pad)]) if pad else x
    total = n + pad
    out_total = m + int(round(pad * rate_out / RATE))
    spectrum = np.fft.rfft(src)
    freqs = np.fft.rfftfreq(total, 1.0 / RATE)
    top = rate_out / 2.0
    edge = 0.9 * top
    taper = np.clip((top - freqs) / (top - edge), 0.0, 1.0)
    taper = 0.5 - 0.5 * np.cos(np.pi * taper)
    kept = spectrum[: out_total // 2 + 1] * taper[: out_total // 2 + 1]
    y = np.fft.irfft(kept, out_total) * (out_total / total)
    return y[:m]


def to_pcm(x, bits):
    """Integer samples: 16-bit signed, or 8-bit unsigned around 128 as WAV stores them."""
    if peak(x) >= 1.0:
        raise ValueError("signal clips")
    if bits == 16:
        return np.round(x * 32767.0).astype("<i2")
    if bits == 8:
        return (np.round(x * 127.0) + 128).astype(np.uint8)
    raise ValueError(f"unsupported sample size {bits}")


def write_wav(path, x, rate=RATE, bits=16):
    """Mono PCM WAV, written to a temporary file beside path and renamed over it."""
    pcm = to_pcm(x, bits)
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())
    os.replace(tmp, path)
