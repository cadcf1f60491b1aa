#!/usr/bin/env python3
"""Window benchmark: Pyrelith against Kobo Deluxe under Xvfb with dummy audio, in one run.

Each round runs every scene of both programs one after the other on a fresh Xvfb screen:

  first 8 s   launch to 8 s: time to the first presented frame (first non-black pixel on the black
              root, polled by first_frame_probe), CPU over the 8 s, peak RSS
  still       Pyrelith's still screens on a fresh install: the boot logo (0.5 to 1.9 s) and the
              privacy notice (10 s from 4 s)
  idle menu   10 s of the main menu once the start is over
  paused      10 s of a paused game, each paused its own plain way: Pyrelith's back key (the pause
              layer), Kobo Deluxe's P (Escape there opens its animated menu, which is no pause)
  first stage 20 s of each program's first stage in play: Pyrelith's level 0 flown by the autopilot
              against Kobo Deluxe's first stage, like with like
  busiest     20 s of Pyrelith's busiest stretch, the boss fight (last level, from the boss's action,
              autopilot, invulnerable ship); Kobo Deluxe has no such column

CPU is user + system time of the process over the interval, in % of one core. The windows differ
in size (each program opens its own), so the stages are also given per million window pixels: CPU %
/ Mpx, which compares the drawing work whatever the window. The machine is shared, so run several
rounds (--rounds) and read the spread, not one figure. Every screen is an Xvfb of its own on a
display number the X server picks free (-displayfd), so other X servers on the machine are left be.

Before the scenes of a round, each program is launched --launches times, alternating, and only its
time to the first frame is taken ("first frame s (launches)"); these are later runs (data folder
and settings already there, after one untimed launch), where "first 8 s" is a first run. Between
them Pyrelith is also launched on an empty data folder ("first frame s, first run (launches)").

--gpu-frame (alone) compares the accelerated path's frame cost with bare SDL instead: it runs
bench_game_frame's BM_GameFrameGpu on an Xvfb screen (the busiest 5 s of the boss level drawn
through SDL's OpenGL renderer, here over llvmpipe, against the same triangles drawn straight
through SDL_RenderGeometryRaw on the same renderer) --rounds times and prints the medians.

usage: bench_window [--rounds N] [--launches N] [--pyrelith PATH] [--kobo PATH] [--renderer auto|gpu|software]
                    [--only pyrelith|kobo] [--start-only] [--shots DIR] [--gpu-frame]
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
TICKS = os.sysconf("SC_CLK_TCK")
SCREEN = "720x1280x24"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line; [0] here is field 3.
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


class Xvfb:
    def __init__(self):
        self.display = None
        self.proc = None

    def __enter__(self):
        # The server picks a free display number and writes it to the pipe once it listens.
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-br", "-nolisten", "tcp", "-screen", "0",
                                      SCREEN], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("no Xvfb could be started")
        self.display = f":{number}"
        time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


class Program:
    """One launch of a program on the display; `env` adds to the environment."""

    def __init__(self, args, display, env=None, cwd=None):
        self.env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", **(env or {}))
        self.args = args
        self.cwd = cwd
        self.window = None

    def start(self, probe):
        self.launched = time.monotonic()
        self.proc = subprocess.Popen(self.args, env=self.env, cwd=self.cwd, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        seen = subprocess.run([probe, "10"], env=self.env, capture_output=True, text=True)
        self.first_frame = float(seen.stdout) - self.launched if seen.returncode == 0 else float("nan")

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout

    def find_window(self):
        if self.window is None:
            found = self.xdotool("search", "--onlyvisible", "--pid", str(self.proc.pid)).split()
            self.window = found[0] if found else ""
        return self.window

    def window_mpx(self):
        """The window's size in millions of pixels (nan when it cannot be found)."""
        if not self.find_window():
            return float("nan")
        geometry = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell",
                                                                      self.window).split() if "=" in line)
        return int(geometry.get("WIDTH", 0)) * int(geometry.get("HEIGHT", 0)) / 1e6 or float("nan")

    def key(self, name):
        if self.find_window():
            self.xdotool("windowfocus", self.window)
        self.xdotool("key", name)

    def wait_until(self, seconds_since_launch):
        time.sleep(max(0.0, self.launched + seconds_since_launch - time.monotonic()))

    def cpu_over(self, seconds):
        c0, t0 = cpu_seconds(self.proc.pid), time.monotonic()
        time.sleep(seconds)
        c1, t1 = cpu_seconds(self.proc.pid), time.monotonic()
        return 100.0 * (c1 - c0) / (t1 - t0)

    def cpu_since_launch(self, seconds):
        self.wait_until(seconds)
        return 100.0 * cpu_seconds(self.proc.pid) / (time.monotonic() - self.launched)

    def shot(self, folder, name):
        if folder:
            subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], env=self.env,
                           capture_output=True)

    def stop(self):
        rss = peak_rss_mb(self.proc.pid)
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return rss


def pyrelith_scenes(binary, renderer, work):
    def data(privacy):
        folder = tempfile.mkdtemp(dir=work)
        if privacy:
            with open(os.path.join(folder, "settings.json"), "w") as f:
                json.dump({"privacy": True}, f)
        return folder

    def args(folder, *extra):
        return [binary, "--data-dir", folder, "--renderer", renderer, *extra]

    later_run = data(True)

    def launch(display, probe):
        # A later run, as Kobo Deluxe's launches are: the data folder holds the progress already.
        p = Program(args(later_run), display)
        p.start(probe)
        p.wait_until(0.5)
        p.stop()
        return p.first_frame

    def first_launch(display, probe):
        # A first run: an empty data folder, where the progress file is still to be written.
        p = Program(args(data(False)), display)
        p.start(probe)
        p.wait_until(0.5)
        p.stop()
        return p.first_frame

    def first(display, probe, shots):
        p = Program(args(data(False)), display)
        p.start(probe)
        cpu = p.cpu_since_launch(8.0)
        p.shot(shots, "pyrelith-first8")
        return {"first_frame_s": p.first_frame, "cpu_first8": cpu, "rss_mb": p.stop()}

    def still(display, probe, shots):
        # The boot logo holds still from its first frame to 2 s; the privacy notice after it.
        p = Program(args(data(False)), display)
        p.start(probe)
        p.wait_until(0.5)
        boot = p.cpu_over(1.4)
        p.shot(shots, "pyrelith-boot")
        p.wait_until(4.0)
        notice = p.cpu_over(10.0)
        p.shot(shots, "pyrelith-notice")
        return {"cpu_boot": boot, "cpu_notice": notice, "rss_mb": p.stop()}

    def menu(display, probe, shots):
        p = Program(args(data(True)), display)
        p.start(probe)
        p.wait_until(4.0)
        cpu = p.cpu_over(10.0)
        p.shot(shots, "pyrelith-menu")
        return {"cpu_menu": cpu, "rss_mb": p.stop()}

    def paused(display, probe, shots):
        p = Program(args(data(True), "--level", "0", "--ship", "0"), display)
        p.start(probe)
        p.wait_until(5.0)
        p.key("Escape")
        p.wait_until(6.0)
        cpu = p.cpu_over(10.0)
        p.shot(shots, "pyrelith-paused")
        return {"cpu_paused": cpu, "rss_mb": p.stop()}

    def boss_action():
        # The boss closes the last level proper: the last action the level designer option accepts.
        probe_run = subprocess.run([binary, "--headless", "--level", "4", "--from-action", "999999"],
                                   capture_output=True, text=True)
        return int(probe_run.stderr.strip().split()[-1])

    boss = boss_action()

    def played(display, probe, shots, key, *extra):
        """20 s of a game in play from 6.5 s after launch, in % of a core and in % per window Mpx."""
        p = Program(args(data(True), *extra, "--autopilot", "--invulnerable"), display)
        p.start(probe)
        p.wait_until(6.5)
        cpu = p.cpu_over(20.0)
        mpx = p.window_mpx()
        p.shot(shots, "pyrelith-" + key)
        return {"cpu_" + key: cpu, "cpu_" + key + "_mpx": cpu / mpx, "rss_mb": p.stop()}

    def first_stage(display, probe, shots):
        return played(display, probe, shots, "first_stage", "--level", "0", "--ship", "0")

    def busiest(display, probe, shots):
        # From the boss's own action: it arrives as the game starts, after the three seconds of boot.
        return played(display, probe, shots, "busiest", "--level", "4", "--ship", "2", "--from-action", str(boss))

    return launch, [first, still, menu, paused, first_stage, busiest], first_launch


def kobo_scenes(binary, work):
    home = tempfile.mkdtemp(dir=work)

    def program(display):
        return Program([binary], display, env={"HOME": home})

    def start_game(p):
        # Intro → main menu → start game → skill level (the player is created on the first run).
        p.key("space")
        time.sleep(0.8)
        p.key("Return")
        time.sleep(0.8)
        p.key("Return")

    def launch(display, probe):
        p = program(display)
        p.start(probe)
        p.wait_until(0.5)
        p.stop()
        return p.first_frame

    def first(display, probe, shots):
        p = program(display)
        p.start(probe)
        cpu = p.cpu_since_launch(8.0)
        p.shot(shots, "kobo-first8")
        return {"first_frame_s": p.first_frame, "cpu_first8": cpu, "rss_mb": p.stop()}

    def menu(display, probe, shots):
        p = program(display)
        p.start(probe)
        p.wait_until(2.0)
        p.key("space")
        p.wait_until(4.0)
        cpu = p.cpu_over(10.0)
        p.shot(shots, "kobo-menu")
        return {"cpu_menu": cpu, "rss_mb": p.stop()}

    def paused(display, probe, shots):
        p = program(display)
        p.start(probe)
        p.wait_until(2.0)
        start_game(p)
        time.sleep(3.0)
        # P is its pause; Escape would open its menu, which keeps animating.
        p.key("p")
        time.sleep(1.0)
        cpu = p.cpu_over(10.0)
        p.shot(shots, "kobo-paused")
        return {"cpu_paused": cpu, "rss_mb": p.stop()}

    def first_stage(display, probe, shots):
        p = program(display)
        p.start(probe)
        p.wait_until(2.0)
        start_game(p)
        time.sleep(2.0)
        cpu = p.cpu_over(20.0)
        mpx = p.window_mpx()
        p.shot(shots, "kobo-first-stage")
        return {"cpu_first_stage": cpu, "cpu_first_stage_mpx": cpu / mpx, "rss_mb": p.stop()}

    return launch, [first, menu, paused, first_stage], None


def gpu_frame(rounds, bench):
    """Medians of BM_GameFrameGpu's per-frame counters over `rounds` runs, each on its own screen."""
    runs = []
    for round_number in range(rounds):
        with Xvfb() as x:
            out = subprocess.run([bench, "--benchmark_filter=BM_GameFrameGpu"], capture_output=True, text=True,
                                 env=dict(os.environ, DISPLAY=x.display, SDL_AUDIODRIVER="dummy"))
        line = next((l for l in out.stdout.splitlines() if "ratio=" in l), None)
        if line is None:
            print(f"bench_window: {bench} gave no GPU frame figures:\n{out.stdout}{out.stderr}", file=sys.stderr)
            return 1
        counters = dict(item.split("=", 1) for item in line.split() if "=" in item)
        runs.append({k: float(v.rstrip("k")) * (1000 if v.endswith("k") else 1) for k, v in counters.items()})
        print(f"round {round_number + 1}: " + ", ".join(f"{k} {v:.3g}" for k, v in runs[-1].items()),
              file=sys.stderr)
    print(f"{rounds} rounds, min–max (median), per frame of the boss fight's busiest 5 s, SDL's OpenGL renderer")
    print("| | engine ms | bare SDL ms | ratio | batches | triangles |")
    print("|---|---|---|---|---|---|")
    cells = []
    for key in ["engine_ms", "bare_ms", "ratio", "batches", "triangles"]:
        values = [r[key] for r in runs]
        cells.append(f"{min(values):.3g}–{max(values):.3g} ({statistics.median(values):.3g})")
    print("| Pyrelith, --renderer gpu | " + " | ".join(cells) + " |")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    build = os.path.dirname(os.path.dirname(HERE))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--launches", type=int, default=5, help="alternating launches per round for the start")
    parser.add_argument("--pyrelith", default=os.path.join(build, "src", "pyrelith"))
    parser.add_argument("--probe", default=os.path.join(HERE, "first_frame_probe"))
    parser.add_argument("--kobo", default=shutil.which("kobodl") or "/usr/games/kobodl")
    parser.add_argument("--renderer", default="auto")
    parser.add_argument("--only", choices=["pyrelith", "kobo"])
    parser.add_argument("--start-only", action="store_true", help="the alternating launches alone")
    parser.add_argument("--shots")
    parser.add_argument("--gpu-frame", action="store_true", help="the GPU path's frame against bare SDL")
    parser.add_argument("--game-frame-bench", default=os.path.join(build, "bench", "bench_game_frame"))
    options = parser.parse_args()
    if options.gpu_frame:
        sys.exit(gpu_frame(options.rounds, options.game_frame_bench))

    work = tempfile.mkdtemp(prefix="bench-window-")
    programs = []
    if options.only != "kobo":
        programs.append(("Pyrelith", pyrelith_scenes(options.pyrelith, options.renderer, work)))
    if options.only != "pyrelith":
        if os.path.exists(options.kobo):
            programs.append(("Kobo Deluxe", kobo_scenes(options.kobo, work)))
        else:
            print(f"bench_window: {options.kobo} not found; Pyrelith alone", file=sys.stderr)
    if options.shots:
        os.makedirs(options.shots, exist_ok=True)

    results = {name: {} for name, _ in programs}
    try:
        # One untimed launch each first, which leaves both programs' files as after a first run.
        for name, (launch, _, _) in programs:
            with Xvfb() as x:
                launch(x.display, options.probe)
        for round_number in range(options.rounds):
            # Launches alternate between the programs, so a busy moment of the machine weighs on both;
            # Pyrelith's first runs (on empty data folders) take their turn between them.
            for _ in range(options.launches):
                for name, (launch, _, first_launch) in programs:
                    with Xvfb() as x:
                        results[name].setdefault("launch_s", []).append(launch(x.display, options.probe))
                    if first_launch:
                        with Xvfb() as x:
                            results[name].setdefault("launch_first_s", []).append(
                                first_launch(x.display, options.probe))
            for name, (_, scenes, _) in programs:
                if options.start_only:
                    continue
                for scene in scenes:
                    with Xvfb() as x:
                        figures = scene(x.display, options.probe, options.shots)
                    for key, value in figures.items():
                        results[name].setdefault(key, []).append(value)
                print(f"round {round_number + 1} {name}: " +
                      ", ".join(f"{k} {v[-1]:.3g}" for k, v in results[name].items()), file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    columns = [("launch_s", "first frame s (launches)"), ("launch_first_s", "first frame s, first run (launches)"),
               ("first_frame_s", "first frame s"), ("cpu_first8", "CPU first 8 s %"),
               ("cpu_boot", "boot logo %"), ("cpu_notice", "privacy notice %"),
               ("cpu_menu", "idle menu %"), ("cpu_paused", "paused game %"),
               ("cpu_first_stage", "first stage 20 s %"), ("cpu_first_stage_mpx", "first stage % / Mpx"),
               ("cpu_busiest", "boss fight 20 s %"), ("cpu_busiest_mpx", "boss fight % / Mpx"),
               ("rss_mb", "peak RSS MB")]
    print(f"{options.rounds} rounds, min–max (median)")
    print("| | " + " | ".join(title for _, title in columns) + " |")
    print("|---" * (len(columns) + 1) + "|")
    for name, figures in results.items():
        cells = []
        for key, _ in columns:
            values = figures.get(key, [])
            if key == "rss_mb":
                values = [max(values)] if values else []
            if not values:
                cells.append("–")
            elif len(values) == 1:
                cells.append(f"{values[0]:.3g}")
            else:
                cells.append(f"{min(values):.3g}–{max(values):.3g} ({statistics.median(values):.3g})")
        print(f"| {name} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
