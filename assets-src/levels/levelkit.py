"""Small building blocks for writing level timelines in Python.

Every helper returns a list of action dicts in the flatbuffers JSON form of `Action`, so pieces
can be concatenated with `+`. `wait` is the pause before an action; `at(w, piece)` sets the pause
before the first action of a piece. The playback rules mirrored by `play` are the game's: a skip
drops the waits of the actions it jumps over, a loop body repeats with the wait of its first
action and of its LoopEnd, and the epilogue of a boss level starts without its first wait.
"""

import json
import random

FIELD_ORDER = [
    "wait", "type", "start_delay", "angle_from", "angle_to", "keep_radius", "radius", "duration",
    "from_x", "from_y", "to_x", "to_y", "amplitude", "breakable", "health", "bonus", "color", "aim",
    "fire_interval", "variable", "value", "count", "skip",
]

# Tints the game gives a breakable without a pickup when it is hit, by remaining health 1..5.
# Creating a breakable in the tint of its own health keeps the colour language honest:
# deeper colours always mean more hits left.
HEALTH_TINTS = {
    "Meteoroid": ["White", "PinkLight", "Pink", "PinkDeep", "Magenta"],
    "Asteroid": ["White", "PinkLight", "Pink", "PinkDeep", "Magenta"],
    "AsteroidXl": ["White", "PinkLight", "Pink", "PinkDeep", "Magenta"],
    "Ufo1": ["Cyan", "PowderBlue", "Turquoise", "Teal", "Blue"],
    "Ufo2": ["Yellow", "Sand", "Amber", "Ochre", "Tan"],
    "Duck": ["Yellow", "Sand", "Amber", "Ochre", "Tan"],
    "DuckMirrored": ["Yellow", "Sand", "Amber", "Ochre", "Tan"],
    "Ufo3": ["Green", "PaleGreen", "LeafGreen", "SeaGreen", "OliveGreen"],
}

RELEASING = {"Circle", "WaveHorizontal", "WaveVertical", "Line", "DropRandom", "CrossRandom",
             "DropOnShip", "Follow", "BossZigzag"}
# Types that put a breakable at its start point before a start delay; the others would blink at
# the corner of the scene.
PLACED_BEFORE_DELAY = {"Circle", "WaveHorizontal", "WaveVertical", "Line", "Follow", "BossZigzag"}

TOP, BOTTOM = 1.1, -0.1


def tint(kind, health):
    tints = HEALTH_TINTS.get(kind)
    if not tints or health < 1:
        return "None"
    return tints[min(health, 5) - 1]


def at(wait, piece):
    piece = piece if isinstance(piece, list) else [piece]
    piece[0]["wait"] = wait
    return piece


def _release(move, kind, hp, wait, bonus, color, fields):
    if color is None:
        color = "Rainbow" if bonus != "None" else tint(kind, hp)
    action = {"wait": wait, "type": move, "breakable": kind, "health": hp, "bonus": bonus, "color": color}
    action.update({k: v for k, v in fields.items() if v is not None})
    return [action]


def line(kind, hp, fx, fy, tx, ty, dur, wait=0.0, bonus="None", color=None, delay=None, fire=None, aim=None):
    return _release("Line", kind, hp, wait, bonus, color,
                    dict(start_delay=delay, duration=dur, from_x=fx, from_y=fy, to_x=tx, to_y=ty,
                         aim=aim, fire_interval=fire))


def aimed(kind, hp, fx, fy, dur, wait=0.0, delay=None, bonus="None", color="Red", fire=None):
    """A Line that heads for the ship; with a delay it first blinks at its start point."""
    return line(kind, hp, fx, fy, fx, BOTTOM, dur, wait=wait, bonus=bonus, color=color, delay=delay,
                fire=fire, aim=True)


def drop(kind, hp, dur, wait=0.0, fy=TOP, ty=BOTTOM, bonus="None", color=None, fire=None, aim=None, fx=None):
    return _release("DropRandom", kind, hp, wait, bonus, color,
                    dict(duration=dur, from_x=fx, from_y=fy, to_y=ty, aim=aim, fire_interval=fire))


def cross(kind, hp, dur, wait=0.0, fy=TOP, ty=BOTTOM, bonus="None", color=None, fire=None):
    return _release("CrossRandom", kind, hp, wait, bonus, color,
                    dict(duration=dur, from_y=fy, to_y=ty, fire_interval=fire))


def on_ship(kind, hp, dur, wait=0.0, fy=TOP, ty=BOTTOM, bonus="None", color=None, fire=None):
    return _release("DropOnShip", kind, hp, wait, bonus, color,
                    dict(duration=dur, from_y=fy, to_y=ty, fire_interval=fire))


def follow(kind, hp, fx, fy, delay, wait=0.0, bonus="None", color=None, fire=None):
    return _release("Follow", kind, hp, wait, bonus, color,
                    dict(start_delay=delay, from_x=fx, from_y=fy, fire_interval=fire))


def zigzag(kind, hp, fx, fy, delay, wait=0.0, bonus="None", color=None, fire=None):
    return _release("BossZigzag", kind, hp, wait, bonus, color,
                    dict(start_delay=delay, from_x=fx, from_y=fy, fire_interval=fire))


def wave_h(kind, hp, fx, tx, y, amp, sweep, dur, wait=0.0, bonus="None", color=None, delay=None, fire=None):
    return _release("WaveHorizontal", kind, hp, wait, bonus, color,
                    dict(start_delay=delay, angle_to=sweep, duration=dur, from_x=fx, from_y=y, to_x=tx,
                         amplitude=amp, fire_interval=fire))


def wave_v(kind, hp, x, fy, ty, amp, sweep, dur, wait=0.0, bonus="None", color=None, delay=None, fire=None):
    return _release("WaveVertical", kind, hp, wait, bonus, color,
                    dict(start_delay=delay, angle_to=sweep, duration=dur, from_x=x, from_y=fy, to_y=ty,
                         amplitude=amp, fire_interval=fire))


def circle(kind, hp, centre_from, centre_to, radius, a0, a1, dur, wait=0.0, keep=True, bonus="None",
           color=None, delay=None, fire=None):
    return _release("Circle", kind, hp, wait, bonus, color,
                    dict(start_delay=delay, angle_from=a0, angle_to=a1, keep_radius=keep or None,
                         radius=radius, duration=dur, from_x=centre_from[0], from_y=centre_from[1],
                         to_x=centre_to[0], to_y=centre_to[1], fire_interval=fire))


def pause(seconds):
    return [{"wait": seconds, "type": "Wait"}]


def section(wait=0.0):
    """A Noop marking the start of a section: it does nothing, but keeps the file readable."""
    return [{"wait": wait, "type": "Noop"}]


def loop(count, body, wait=0.0, end_wait=0.0):
    return [{"wait": wait, "type": "LoopBegin", "count": count}] + body + \
        [{"wait": end_wait, "type": "LoopEnd"}]


def choose(variable, blocks, wait=0.0):
    """Plays one of the blocks, picked at random (never the same block twice in a row)."""
    out = [{"wait": wait, "type": "RandomVariable", "variable": variable, "count": len(blocks)}]
    for value, block in enumerate(blocks):
        out.append({"wait": 0.0, "type": "SkipUnlessEqual", "variable": variable, "value": value,
                    "skip": len(block)})
        out += block
    return out


def named(**parts):
    """Joins the parts in order; each part's name becomes a comment above it in the JSON."""
    out = []
    for name, piece in parts.items():
        piece[0]["_note"] = name.replace("_", " ")
        out += piece
    return out


def timeline(proper, epilogue=None, boss_level=False):
    actions = proper + (epilogue or [])
    return {"actions": actions, "end_index": len(proper), "boss_level": boss_level}


def to_json(level, about=""):
    header = ""
    if about:
        words, row = about.split(), "//"
        for w in words:
            if len(row) + len(w) + 1 > 100:
                header += row + "\n"
                row = "//"
            row += " " + w
        header += row + "\n// Written by assets-src/levels/make_levels.py.\n"
    actions = level["actions"]
    lines = []
    depth = 0
    for n, a in enumerate(actions):
        depth -= a["type"] == "LoopEnd"
        if "_note" in a:
            if n:
                lines.append("")
            lines.append("    // " + a["_note"])
        ordered = {k: a[k] for k in FIELD_ORDER if k in a}
        for k in ordered:
            if isinstance(ordered[k], float):
                ordered[k] = round(ordered[k], 4)
        # Loop bodies are indented so that nesting shows.
        comma = "," if n + 1 < len(actions) else ""
        lines.append("    " + "  " * max(depth, 0) + json.dumps(ordered) + comma)
        depth += a["type"] == "LoopBegin"
    tail = '  ],\n  "end_index": %d,\n  "boss_level": %s\n}\n' % (
        level["end_index"], "true" if level["boss_level"] else "false")
    return header + '{\n  "actions": [\n' + "\n".join(lines) + "\n" + tail


def play(actions, start, end, rng, apply_first_wait=True):
    """Walks actions[start:end] as the game does; returns (seconds, [(time, action), ...])."""
    t = actions[start].get("wait", 0.0) if apply_first_wait else 0.0
    i = start
    variables, starts, counts, passes = {}, [], [], []
    released = []
    steps = 0
    while True:
        steps += 1
        if steps > 100000:
            raise RuntimeError("playback does not end")
        a = actions[i]
        kind = a.get("type", "Wait")
        if kind == "RandomVariable":
            n = a.get("count", 0)
            v = rng.randrange(n) if n else 0
            if n and variables.get(a["variable"]) == v:
                v = (v + 1) % n
            variables[a["variable"]] = v
        elif kind == "SkipUnlessEqual":
            if variables.setdefault(a["variable"], 0) != a.get("value", 0):
                i += a.get("skip", 0)
        elif kind == "LoopBegin":
            starts.append(i)
            counts.append(a.get("count", 0))
            passes.append(1)
        elif kind == "LoopEnd":
            if starts:
                if passes[-1] < counts[-1]:
                    passes[-1] += 1
                    i = starts[-1]
                else:
                    starts.pop(), counts.pop(), passes.pop()
        elif kind in RELEASING:
            released.append((t, a))
        i += 1
        if i >= end:
            return t, released
        t += actions[i].get("wait", 0.0)


def check(name, level):
    """Mistakes the game would play without complaint; returns a list of messages."""
    problems = []
    actions = level["actions"]
    if not level["boss_level"] and level["end_index"] != len(actions):
        problems.append("a normal level never plays actions after end_index")
    depth = 0
    for i, a in enumerate(actions):
        kind = a["type"]
        depth += kind == "LoopBegin"
        depth -= kind == "LoopEnd"
        if depth < 0:
            problems.append("%d: LoopEnd without LoopBegin" % i)
        if kind in RELEASING:
            if "bonus" not in a or "color" not in a:
                problems.append("%d: bonus and color must be written out" % i)
            if a.get("start_delay") and kind not in PLACED_BEFORE_DELAY:
                problems.append("%d: %s with a start delay blinks at the scene corner" % (i, kind))
            if kind in ("Follow", "BossZigzag") and not a.get("start_delay"):
                problems.append("%d: %s without a start delay stays invisible" % (i, kind))
            if a["breakable"] == "Spike" and a["bonus"] != "None":
                problems.append("%d: a Spike never leaves its pickup" % i)
            if kind in ("Follow", "BossZigzag") and a.get("health", 0) == 0:
                problems.append("%d: an endless breakable that cannot be destroyed" % i)
            if a["breakable"] == "Boss" and not a.get("fire_interval"):
                problems.append("%d: a Boss without fire_interval has no attack cycle" % i)
        if kind == "SkipUnlessEqual" and i + a["skip"] >= len(actions):
            problems.append("%d: skip runs past the end" % i)
    if depth != 0:
        problems.append("unbalanced loops")
    return ["%s: %s" % (name, p) for p in problems]


def summary(name, level, runs=400):
    actions = level["actions"]
    end = level["end_index"]
    rng = random.Random(7)
    lengths, epilogues = [], []
    last = None
    for _ in range(runs):
        t, released = play(actions, 0, end, rng)
        lengths.append(t)
        last = released
        if end < len(actions):
            epilogues.append(play(actions, end, len(actions), rng, apply_first_wait=False)[0])
    out = ["%s: %d actions, level %.1f-%.1f s" % (name, len(actions), min(lengths), max(lengths))]
    if epilogues:
        out[0] += ", epilogue %.1f s" % max(epilogues)
    buckets = {}
    for t, a in last:
        b = int(t // 10)
        buckets.setdefault(b, [0, 0])
        buckets[b][0] += 1
        buckets[b][1] += a.get("health", 0)
    for b in sorted(buckets):
        n, hp = buckets[b]
        out.append("  %3d s %3d released %3d hp %s" % (b * 10, n, hp, "#" * n))
    return "\n".join(out)


def schema_enums(schema_path):
    """Enum name lists read from levels.fbs, so the coverage check follows the schema."""
    enums, current = {}, None
    for raw in open(schema_path):
        text = raw.split("//")[0].strip()
        if text.startswith("enum "):
            current = text.split()[1]
            enums[current] = []
        elif current and text.startswith("}"):
            current = None
        elif current and "=" in text:
            enums[current].append(text.split("=")[0].strip())
    return enums


def coverage(levels, schema_path):
    """What the set of levels never uses: action types, breakable kinds, pickups, and features."""
    enums = schema_enums(schema_path)
    used = {"ActionType": set(), "BreakableType": set(), "BonusType": set()}
    features = set()
    for level in levels:
        depth = 0
        for a in level["actions"]:
            kind = a["type"]
            used["ActionType"].add(kind)
            depth += kind == "LoopBegin"
            if depth >= 2:
                features.add("nested loops")
            depth -= kind == "LoopEnd"
            if kind in RELEASING:
                used["BreakableType"].add(a["breakable"])
                used["BonusType"].add(a["bonus"])
                if a["color"] == "Rainbow":
                    features.add("Rainbow")
                elif a["color"] != "None":
                    features.add("fixed tint")
                if a.get("start_delay"):
                    features.add("start delay")
                if a.get("aim"):
                    features.add("aim on " + kind)
                if a["breakable"] == "Boss" and a.get("fire_interval", 0) > 0:
                    features.add("boss attack cycle")
        if level["boss_level"] and level["end_index"] < len(level["actions"]):
            features.add("epilogue")
    missing = []
    for enum, names in used.items():
        missing += ["%s %s" % (enum, n) for n in enums[enum] if n not in names]
    wanted = {"nested loops", "Rainbow", "fixed tint", "start delay", "aim on Line", "aim on DropRandom",
              "boss attack cycle", "epilogue"}
    missing += sorted(wanted - features)
    return missing


def pressure(level, hunter_life=10.0):
    """Rough difficulty figures of the level proper, per minute of playback.

    Targets and hit points include the fragments of split rocks; shots assume nothing is destroyed
    early (an upper bound) plus the burst of every spike; a hunter is counted for `hunter_life` s.
    """
    pieces = {"Asteroid": 3, "AsteroidXl": 7, "Spike": 1}
    actions = level["actions"]
    seconds, released = play(actions, 0, level["end_index"], random.Random(7))
    minutes = seconds / 60.0
    hp = shots = comets = targets = 0
    for _, a in released:
        kind, move = a["breakable"], a["type"]
        if kind == "Boss":
            continue
        if kind == "Comet":
            comets += 1
        targets += pieces.get(kind, 1)
        hp += a.get("health", 0) * pieces.get(kind, 1)
        shots += 3 if kind == "Spike" else 0
        fire = a.get("fire_interval", 0)
        if fire > 0:
            if move in ("Follow", "BossZigzag"):
                life = hunter_life + a.get("start_delay", 0)
            elif move in ("WaveHorizontal", "WaveVertical"):
                life = a.get("duration", 0)
            elif move == "Circle":
                life = a.get("duration", 0) + 0.2
            else:
                life = a.get("duration", 0) + 0.5
            shots += int(life / fire)
    return {"seconds": seconds, "released": targets / minutes, "hp": hp / minutes,
            "shots": shots / minutes, "comets": comets / minutes}
