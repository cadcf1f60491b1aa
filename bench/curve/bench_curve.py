#!/usr/bin/env python3
"""The difficulty curve of the shipped levels, measured in full: every skill on every level on
held-out seeds (not the ones the levels were tuned on), with 95 % intervals, as the markdown table
of levels/README.md, and the picture docs/difficulty-curve.png.

    build/bench/bench_curve [--seeds 100] [--first-seed 1001] [--jobs 3] [--plot FILE.png]

It runs `levelc check --skill all` of the same build (one pyrelith process per game, --jobs at a
time; PYRELITH_JOBS sets the default) and exits with levelc's status: 1 when a level misses the
curve's targets in levels/curve.targets.
"""

import argparse
import math
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.realpath(__file__))
LINE = re.compile(r"^level (\d+): completed (\d+)/(\d+).*?, (\w+): ([0-9.]+) ships lost a run, (\d+)/(\d+) without a continue"
                  r".*?(?:, without a continue by ship:(.*?))?(?:, \d+ run\(s\) failed)?$")


def wilson(hits, runs, z=1.959964):
    if runs == 0:
        return 0.0, 100.0
    p = hits / runs
    centre = (p + z * z / (2 * runs)) / (1 + z * z / runs)
    half = z * math.sqrt(p * (1 - p) / runs + z * z / (4 * runs * runs)) / (1 + z * z / runs)
    return 100 * max(0.0, centre - half), 100 * min(1.0, centre + half)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seeds", type=int, default=100)
    parser.add_argument("--first-seed", type=int, default=1001)
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("PYRELITH_JOBS", "3")))
    parser.add_argument("--plot", default="")
    parser.add_argument("--levelc", default=os.path.join(HERE, "..", "..", "tools", "levelc", "levelc"))
    args = parser.parse_args()
    command = [args.levelc, "check", "--skill", "all", "--seeds", str(args.seeds), "--first-seed",
               str(args.first_seed), "--jobs", str(args.jobs)]
    if args.plot:
        command += ["--plot", args.plot]
    run = subprocess.run(command, capture_output=True, text=True)
    cells, ships, misses = {}, {}, []
    for line in run.stdout.splitlines():
        m = LINE.match(line)
        if m:
            level, skill = int(m.group(1)), m.group(4)
            cells[(skill, level)] = (int(m.group(6)), int(m.group(7)), float(m.group(5)))
            if m.group(8):
                ships[(skill, level)] = m.group(8).strip()
        elif line.startswith("missed:") or line.startswith("  seed"):
            misses.append(line)
    levels = sorted({level for _, level in cells})
    print("| skill | " + " | ".join("level %d" % (level + 1) for level in levels) + " |")
    print("|---|" + "---|" * len(levels))
    for skill in ["novice", "casual", "expert", "perfect"]:
        row = []
        for level in levels:
            if (skill, level) not in cells:
                row.append("")
                continue
            clean, runs, lost = cells[(skill, level)]
            low, high = wilson(clean, runs)
            row.append("%.0f %% (%.0f-%.0f) · %.2f" % (100.0 * clean / runs, low, high, lost))
        print("| %s | %s |" % (skill, " | ".join(row)))
    print("\ncleared without a continue, %% of %d runs a cell on seeds %d-%d (95 %% interval) · ships lost a run"
          % (args.seeds, args.first_seed, args.first_seed + args.seeds - 1))
    for (skill, level), text in sorted(ships.items()):
        if skill == "casual" and level == levels[-1]:
            print("boss at casual skill, by ship: " + text)
    for line in misses:
        print(line)
    if run.returncode == 2:
        sys.stderr.write(run.stderr)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
