#!/usr/bin/env python3
"""A rough headless playtest of the level sources, for tuning them before the game can run them.

    python3 assets-src/levels/playtest.py [levels/NN-name.json ...] [--runs N]
        [--weapon MachineGun|ThreeWay] [--pilot sharp|casual] [--hits]

A bot flies the ship through each level in scheduler time and reports how often it was hit, what it
destroyed and picked up, and how long a boss took; --hits lists every hit with its time and the
section (the comment above the releasing action) it came from. The field follows the game's
movement and attack rules closely (paths, fire timers, splits, spike bursts, the boss's cycle,
turbo ramming), but it is a model: contacts are circle tests at 30 steps a second and the bot
knows the paths of breakables a little ahead. Read its numbers as "can this be flown at all, and
where does it hurt", not as a promise of how a player will do.
"""

import json
import math
import os
import random
import re
import sys

sys.dont_write_bytecode = True

W, H = 540.0, 960.0
DT = 1.0 / 30
SHIP_Y, SHIP_R, TURBO_Y = 0.18 * H, 26.0, 0.5 * H
# Two pilots: "sharp" sees every path 0.9 s ahead and reacts every 0.1 s; "casual" looks 0.45 s
# ahead, decides every 0.2 s and drags more slowly. Speeds are points per second.
PILOTS = {"sharp": {"speed": 650.0, "horizon": 0.9, "every": 3},
          "casual": {"speed": 420.0, "horizon": 0.45, "every": 6}}
LOOKAHEAD = [0.0, 0.05, 0.1, 0.2, 0.3, 0.45, 0.6, 0.75, 0.9]  # seconds ahead the bot checks paths
RADIUS = {"Meteoroid": 32, "Ufo1": 32, "Ufo2": 32, "Ufo3": 32, "Boss": 108, "Asteroid": 72,
          "AsteroidXl": 108, "Duck": 32, "DuckMirrored": 32, "EnemyShip": 32, "Comet": 64, "Spike": 32}
POINTS = {"Meteoroid": 10, "Ufo1": 20, "Ufo2": 30, "Ufo3": 40, "Boss": 80, "Asteroid": 60, "AsteroidXl": 80,
          "Duck": 1000, "DuckMirrored": 1000, "EnemyShip": 100, "Comet": 0, "Spike": 50}
BOSS_LEG = [0.5, 0.6, 0.7, 0.8, 0.9, 1.0]
BOSS_DROP = [0.20, 0.25, 0.30, 0.35, 0.40, 0.45]
BOSS_DROP_HP = [0, 5, 4, 3, 2, 1]
WEAPONS = {"MachineGun": (0.2, [-90]), "ThreeWay": (0.5, [-100, -90, -80])}


def load(path):
    """The level, with the section comment above each action remembered as its "_section"."""
    raw = open(path).read()
    level = json.loads(re.sub(r"^\s*//.*$", "", raw, flags=re.M))
    section, index = "", 0
    in_actions = False
    for line in raw.splitlines():
        text = line.strip()
        if text.startswith('"actions"'):
            in_actions = True
        elif in_actions and text.startswith("//"):
            section = text[2:].strip()
        elif in_actions and text.startswith("{") and index < len(level["actions"]):
            level["actions"][index]["_section"] = section
            index += 1
    return level


def lerp(a, b, s):
    return a + (b - a) * s


class Mover:
    """A straight move after a fade-in, then removal (the game's moveTo)."""

    def __init__(self, t, p0, p1, duration, fade):
        self.t, self.p0, self.p1, self.duration, self.fade = t, p0, p1, duration, fade

    def at(self, t):
        s = t - self.t - self.fade
        if s < 0:
            return self.p0
        if s > self.duration:
            return None
        k = s / self.duration if self.duration > 0 else 1.0
        return (lerp(self.p0[0], self.p1[0], k), lerp(self.p0[1], self.p1[1], k))


class Path:
    """Waves and circles: a position computed from the fraction of the movement done."""

    def __init__(self, t, duration, tail, fn):
        self.t, self.duration, self.tail, self.fn = t, duration, tail, fn

    def at(self, t):
        s = t - self.t
        if s > self.duration + self.tail:
            return None
        return self.fn(min(1.0, s / self.duration) if self.duration > 0 else 1.0)


class Still:
    def __init__(self, p):
        self.p = p

    def at(self, t):
        return self.p


class Breakable:
    def __init__(self, kind, hp, bonus, action=None):
        self.kind, self.hp, self.max_hp, self.bonus, self.action = kind, hp, hp, bonus, action
        self.radius = RADIUS.get(kind, 32)
        self.path = Still((0.0, 0.0))
        self.enabled = False
        self.alive = True
        self.timers = []  # [next time, interval or None, callback]
        self.pos = (0.0, 0.0)
        self.phase = 5
        self.hammer_until = -1.0

    def damageable(self):
        return self.kind != "Comet" and self.hp > 0


class Sim:
    def __init__(self, level, weapon, rng, pilot="sharp"):
        self.level, self.rng = level, rng
        self.pilot = PILOTS[pilot]
        self.actions = level["actions"]
        self.interval, self.angles = WEAPONS[weapon]
        self.t = 0.0
        self.ship_x, self.ship_y = W / 2, SHIP_Y
        self.target_x = self.ship_x
        self.breakables, self.shots, self.missiles, self.bonuses = [], [], [], []
        self.hits = self.shield_saves = self.killed = self.score = 0
        self.hit_log = []
        self.picked = {}
        self.shield = False
        self.safe_until = 0.0
        self.turbo_until = -1.0
        self.next_fire = 1.0
        self.variables, self.loops = {}, []
        self.index, self.next_action = 0, self.actions[0].get("wait", 0.0)
        self.playing, self.epilogue = True, False
        self.boss_released = self.boss_down = None
        self.done_at = None

    # --- timeline -------------------------------------------------------------------------------
    def step_timeline(self):
        end = len(self.actions) if self.epilogue else self.level["end_index"]
        while self.playing and self.t >= self.next_action:
            a = self.actions[self.index]
            self.execute(a)
            self.index += 1
            if self.index >= end:
                self.playing = False
                if self.epilogue or not self.level["boss_level"]:
                    self.done_at = self.t
                return
            self.next_action += self.actions[self.index].get("wait", 0.0)

    def execute(self, a):
        kind = a.get("type", "Wait")
        if kind in ("Wait", "Noop"):
            return
        if kind == "RandomVariable":
            n = a.get("count", 0)
            v = self.rng.randrange(n) if n else 0
            if n and self.variables.get(a["variable"]) == v:
                v = (v + 1) % n
            self.variables[a["variable"]] = v
        elif kind == "SkipUnlessEqual":
            if self.variables.setdefault(a["variable"], 0) != a.get("value", 0):
                self.index += a.get("skip", 0)
        elif kind == "LoopBegin":
            self.loops.append([self.index, a.get("count", 0), 1])
        elif kind == "LoopEnd":
            if self.loops:
                top = self.loops[-1]
                if top[2] < top[1]:
                    top[2] += 1
                    self.index = top[0]
                else:
                    self.loops.pop()
        else:
            self.release(a)

    def release(self, a):
        b = Breakable(a.get("breakable", "Meteoroid"), a.get("health", 0), a.get("bonus", "Star"), a)
        self.breakables.append(b)
        if b.kind == "Boss":
            self.boss_released = self.t
        delay = a.get("start_delay", 0.0)
        g = lambda k: a.get(k, 0.0)
        if delay:
            move = a["type"]
            if move == "Circle":
                b.path = Still(self.circle_point(a, a.get("angle_from", 0.0), a.get("radius", 0.0) * W,
                                                 a.get("from_x", 0.0), a.get("from_y", 0.0)))
            elif move == "WaveHorizontal":
                b.path = Still((g("from_x") * W, (g("from_y") + g("amplitude")) * H))
            elif move == "WaveVertical":
                b.path = Still(((g("from_x") + g("amplitude")) * W, g("from_y") * H))
            elif move in ("Line", "Follow", "BossZigzag"):
                b.path = Still((a.get("from_x", 0.0) * W, a.get("from_y", 0.0) * H))
            b.timers.append([self.t + delay, None, lambda b=b: self.start(b)])
        else:
            self.start(b)

    @staticmethod
    def circle_point(a, angle, radius, cx, cy):
        r = math.radians(angle)
        return (cx * W + radius * math.cos(r), cy * H + radius * math.sin(r))

    def aim_target(self, fx, fy):
        return (W * (fx + 1.5 * (self.ship_x / W - fx)), H * (fy + 1.5 * (self.ship_y / H - fy)))

    def start(self, b):
        a, t, rng = b.action, self.t, self.rng
        b.enabled = True
        g = lambda k: a.get(k, 0.0)
        fire = g("fire_interval")
        if fire > 0:
            if b.kind == "Boss":
                b.timers.append([t + 10, 10, lambda: self.boss_shield(b)])
                b.timers.append([t + 2, 2, lambda: self.boss_comet(b)])
                b.drop_timer = [t + BOSS_DROP[5], BOSS_DROP[5], lambda: self.boss_drop(b)]
                b.timers.append(b.drop_timer)
                b.timers.append([t + 2 + 3 * rng.random(), None, lambda: self.boss_hammer(b)])
            elif b.kind in ("Ufo1", "EnemyShip"):
                b.timers.append([t + fire, fire, lambda: self.fire_straight(b)])
            else:
                b.timers.append([t + fire, fire, lambda: self.fire_aimed(b)])
        move = a["type"]
        if move == "Circle":
            keep = a.get("keep_radius", False)
            r0 = g("radius") * W

            def circle(s, a=a, r0=r0, keep=keep):
                cx, cy = lerp(g("from_x"), g("to_x"), s), lerp(g("from_y"), g("to_y"), s)
                r = r0 if keep else lerp(r0, 0.0, s)
                return self.circle_point(a, lerp(g("angle_from"), g("angle_to"), s), r, cx, cy)
            b.path = Path(t, g("duration"), 0.2, circle)
        elif move == "WaveHorizontal":
            b.path = Path(t, g("duration"), 0.0, lambda s: (
                lerp(g("from_x"), g("to_x"), s) * W,
                (g("from_y") + math.cos(math.radians(s * g("angle_to"))) * g("amplitude")) * H))
        elif move == "WaveVertical":
            b.path = Path(t, g("duration"), 0.0, lambda s: (
                (g("from_x") + math.cos(math.radians(s * g("angle_to"))) * g("amplitude")) * W,
                lerp(g("from_y"), g("to_y"), s) * H))
        elif move == "Line":
            p0 = (g("from_x") * W, g("from_y") * H)
            p1 = self.aim_target(g("from_x"), g("from_y")) if a.get("aim") else (g("to_x") * W, g("to_y") * H)
            b.path = Mover(t, p0, p1, g("duration"), 0.5)
        elif move == "DropRandom":
            x = W * (0.1 + 0.8 * rng.random())
            p1 = self.aim_target(g("from_x"), g("from_y")) if a.get("aim") else (x, g("to_y") * H)
            b.path = Mover(t, (x, g("from_y") * H), p1, g("duration"), 0.5)
        elif move == "CrossRandom":
            b.path = Mover(t, (W * rng.random(), g("from_y") * H), (W * rng.random(), g("to_y") * H),
                           g("duration"), 0.5)
        elif move == "DropOnShip":
            x = self.ship_x
            b.path = Mover(t, (x, g("from_y") * H), (x, g("to_y") * H), g("duration"), 0.5)
        elif move == "Follow":
            b.path = Still((g("from_x") * W, g("from_y") * H))
            b.timers.append([t + 0.5, 1.5, lambda: self.follow(b)])
        elif move == "BossZigzag":
            b.path = Still((g("from_x") * W, g("from_y") * H))
            self.zigzag(b)
        b.pos = b.path.at(t) or b.pos

    # --- movement and attacks of the endless kinds ---------------------------------------------------
    def follow(self, b):
        x0, y = b.pos
        b.path = Mover(self.t, (x0, y), (self.ship_x, y), abs(self.ship_x - x0) / W + 0.01, 0.0)
        b.path.keep = True

    def zigzag(self, b):
        leg = BOSS_LEG[b.phase]
        x0, y = b.pos
        t0 = self.t

        def swing(t, x0=x0, y=y, t0=t0, leg=leg):
            s = t - t0
            if s < leg:
                return (lerp(x0, 0.9 * W, s / leg), y)
            s = (s - leg) % (2 * leg)
            if s < leg:
                return (lerp(0.9 * W, 0.1 * W, s / leg), y)
            return (lerp(0.1 * W, 0.9 * W, s / leg - 1), y)
        b.path = Path(t0, 1e9, 0.0, None)
        b.path.at = swing

    def boss_shield(self, b):
        x = W * (0.1 + 0.8 * self.rng.random())
        self.spawn("Meteoroid", 1, "Shield", Mover(self.t, (x, 1.1 * H), (x, -0.1 * H), 4.0, 0.5))

    def boss_comet(self, b):
        self.spawn("Comet", 0, "None", Mover(self.t, (self.ship_x, H), (self.ship_x, -0.5 * H), 1.5, 0.5))

    def boss_drop(self, b):
        x, y = b.pos
        self.spawn("Ufo3", BOSS_DROP_HP[b.phase], "None",
                   Mover(self.t, (x, y), (x, y - H), 1.5 + self.rng.random(), 0.1))

    def boss_hammer(self, b):
        if not b.alive:
            return
        x, y = b.pos
        b.drop_timer[1] = None
        b.drop_timer[0] = 1e9
        t = self.t
        shake = Still((x, y))
        down = Mover(t + 0.3, (x, y), (x, self.ship_y), 0.5, 0.0)
        up = Mover(t + 0.8, (x, self.ship_y), (x, y), 0.5, 0.0)

        def hammer(now):
            if now < t + 0.3:
                return shake.at(now)
            return down.at(now) if now < t + 0.8 else (up.at(now) or (x, y))
        b.path = Path(t, 1e9, 0.0, None)
        b.path.at = hammer

        def resume():
            b.pos = (x, y)
            self.zigzag(b)
            interval = BOSS_DROP[b.phase] + 0.2 * self.rng.random()
            b.drop_timer[0], b.drop_timer[1] = self.t + interval, interval
        b.timers.append([t + 1.3, None, resume])
        b.timers.append([t + 2 + 3 * self.rng.random(), None, lambda: self.boss_hammer(b)])

    def spawn(self, kind, hp, bonus, path, parent=None):
        c = Breakable(kind, hp, bonus)
        c.parent = parent
        c.path, c.enabled = path, True
        c.pos = path.at(self.t) or (0, 0)
        self.breakables.append(c)
        return c

    def fire_straight(self, b):
        self.shots.append([b.pos[0], b.pos[1], 0.0, -600.0, b])

    def fire_aimed(self, b):
        x, y = b.pos
        if y < self.ship_y + 0.15 * H:
            return
        dx, dy = self.ship_x - x, self.ship_y - y
        d = math.hypot(dx, dy) or 1.0
        self.shots.append([x, y, 260 * dx / d, 260 * dy / d, b])

    # --- damage ----------------------------------------------------------------------------------
    def damage(self, b, amount):
        if not b.damageable():
            return False
        b.hp -= amount
        if b.hp > 0:
            if b.kind == "Boss":
                b.phase = int(b.hp / (b.max_hp + 1) * 6)
            return False
        b.alive = False
        self.killed += 1
        self.score += POINTS.get(b.kind, 0) * b.max_hp
        x, y = b.pos
        if b.kind in ("Asteroid", "AsteroidXl"):
            part = "Meteoroid" if b.kind == "Asteroid" else "Asteroid"
            for side in (1, -1):
                self.spawn(part, b.max_hp, b.bonus,
                           Mover(self.t, (x + side * 0.05 * W, y), (x + side * 0.3 * W, y - H), 2.0, 0.1),
                           b.action or getattr(b, "parent", None))
        elif b.kind == "Spike":
            for angle in (90, 120, 60):
                r = math.radians(angle)
                self.shots.append([x, y, 260 * math.cos(r), -260 * math.sin(r), b])
        elif b.kind == "Boss":
            self.boss_down = self.t
        elif b.bonus != "None":
            self.bonuses.append([x, y, b.bonus])
        return True

    def hit_ship(self, by, shot):
        if self.t < self.safe_until or self.t < self.turbo_until + 0.8:
            return
        origin = by.action or getattr(by, "parent", None)
        where = origin.get("_section", "") if origin else "boss attack"
        self.hit_log.append("%.1f %s %s%s" % (self.t, where, by.kind, " shot" if shot else ""))
        if self.shield:
            self.shield = False
            self.shield_saves += 1
            return
        self.hits += 1
        self.safe_until = self.t + 3.0

    # --- the bot -------------------------------------------------------------------------------------
    def danger(self, goal):
        """Expected trouble of heading for x = goal, with the ship moving there at the bot's speed."""
        def ship_at(tau):
            step = self.pilot["speed"] * tau
            return self.ship_x + max(-step, min(step, goal - self.ship_x))
        horizon = self.pilot["horizon"]
        cost = 0.0
        for b in self.breakables:
            if not b.alive:
                continue
            for tau in LOOKAHEAD:
                if tau > horizon:
                    break
                p = b.path.at(self.t + tau) if not getattr(b.path, "keep", False) else b.pos
                if p is None:
                    break
                reach = b.radius + SHIP_R + 12
                if abs(p[1] - self.ship_y) < reach and abs(p[0] - ship_at(tau)) < reach:
                    cost += 100.0 / (tau + 0.1)
        reach = 8 + SHIP_R + 10
        for s in self.shots:
            # Shots are fast: test the stretch of time in which each crosses the ship's row.
            if s[3] >= 0 or s[1] < self.ship_y - reach:
                continue
            enter = max((self.ship_y + reach - s[1]) / s[3], 0.0)
            leave = (self.ship_y - reach - s[1]) / s[3]
            if enter > horizon:
                continue
            for tau in (enter, (enter + leave) / 2, leave):
                if abs(s[0] + s[2] * tau - ship_at(tau)) < reach:
                    cost += 100.0 / (tau + 0.1)
                    break
        return cost

    def think(self):
        reach = self.pilot["speed"] * 0.3
        wish = self.ship_x
        best = None
        for b in self.breakables:
            if b.alive and b.enabled and b.damageable() and b.pos[1] > self.ship_y + 60:
                d = abs(b.pos[0] - self.ship_x) + 0.3 * (b.pos[1] - self.ship_y)
                if best is None or d < best:
                    best, wish = d, b.pos[0]
        if any(b.kind == "Boss" and b.enabled for b in self.breakables):
            # Under the boss, chasing it means flying under its drops: hold the column instead.
            wish = self.ship_x
        for x, y, kind in self.bonuses:
            if y > self.ship_y:
                wish = x
                break
        options = [min(max(self.ship_x + reach * k / 3, 0.05 * W), 0.95 * W) for k in range(-3, 4)]
        options += [min(max(self.ship_x + reach * k, 0.05 * W), 0.95 * W) for k in (-2, 2)]
        self.target_x = min(options, key=lambda x: self.danger(x) + 0.02 * abs(x - wish)
                            + 0.001 * abs(x - self.ship_x))

    # --- one step --------------------------------------------------------------------------------
    def step(self):
        self.step_timeline()
        waiting = self.level["boss_level"] and not self.playing and not self.epilogue
        if waiting and self.boss_down is not None and self.t >= self.boss_down + 11.0:
            # The epilogue starts 1 s of slow motion plus a 10 s turbo lap after the boss falls.
            self.epilogue, self.playing = True, True
            self.index = self.level["end_index"]
            self.next_action = self.t
        turbo = self.t < self.turbo_until
        if int(round(self.t / DT)) % self.pilot["every"] == 0:
            self.think()
        step = self.pilot["speed"] * DT
        self.ship_x += max(-step, min(step, self.target_x - self.ship_x))
        goal = TURBO_Y if turbo else SHIP_Y
        self.ship_y += max(-400 * DT, min(400 * DT, goal - self.ship_y))
        if not turbo and self.t >= self.next_fire and self.t >= self.safe_until - 2.0:
            for angle in self.angles:
                r = math.radians(angle)
                self.missiles.append([self.ship_x, self.ship_y, 800 * math.cos(r), -800 * math.sin(r)])
            self.next_fire = self.t + self.interval
        for b in list(self.breakables):
            if not b.alive:
                continue
            for timer in b.timers:
                while timer[0] is not None and self.t >= timer[0] and b.alive:
                    callback = timer[2]
                    if timer[1] is None:
                        timer[0] = None
                    else:
                        timer[0] += timer[1]
                    callback()
            b.timers = [tm for tm in b.timers if tm[0] is not None]
            p = b.pos if getattr(b.path, "keep", False) and b.path.at(self.t) is None else b.path.at(self.t)
            if p is None:
                b.alive = False
                continue
            b.pos = p
        for m in self.missiles:
            m[0] += m[2] * DT
            m[1] += m[3] * DT
        for s in self.shots:
            s[0] += s[2] * DT
            s[1] += s[3] * DT
        for bonus in self.bonuses:
            bonus[1] -= 200 * DT
        # contacts
        live = [b for b in self.breakables if b.alive and b.enabled]
        kept = []
        for m in self.missiles:
            if not (0 <= m[0] <= W and m[1] <= H):
                continue
            for b in live:
                if b.alive and (b.pos[0] - m[0]) ** 2 + (b.pos[1] - m[1]) ** 2 < (b.radius + 8) ** 2:
                    self.damage(b, 1)
                    break
            else:
                kept.append(m)
        self.missiles = kept
        for b in live:
            dx, dy = b.pos[0] - self.ship_x, b.pos[1] - self.ship_y
            if b.alive and dx * dx + dy * dy < (b.radius + SHIP_R) ** 2:
                if turbo:
                    self.damage(b, 100000)
                else:
                    self.hit_ship(b, False)
        kept = []
        for s in self.shots:
            if (s[0] - self.ship_x) ** 2 + (s[1] - self.ship_y) ** 2 < (8 + SHIP_R) ** 2:
                if not turbo:
                    self.hit_ship(s[4], True)
                continue
            if -50 < s[0] < W + 50 and -50 < s[1] < H + 50:
                kept.append(s)
        self.shots = kept
        kept = []
        for x, y, kind in self.bonuses:
            if (x - self.ship_x) ** 2 + (y - self.ship_y) ** 2 < (25 + SHIP_R) ** 2:
                self.picked[kind] = self.picked.get(kind, 0) + 1
                if kind == "Shield":
                    self.shield = True
                elif kind == "Turbo":
                    self.turbo_until = self.t + 10.0
                elif kind == "Points500":
                    self.score += 500
            elif y > 0:
                kept.append([x, y, kind])
        self.bonuses = kept
        self.breakables = [b for b in self.breakables if b.alive]
        self.t += DT

    def run(self, limit=600.0):
        while self.t < limit and self.done_at is None:
            self.step()
        return self


def main():
    args = sys.argv[1:]
    runs, weapon, pilot = 3, "MachineGun", "sharp"
    if "--pilot" in args:
        i = args.index("--pilot")
        pilot = args[i + 1]
        del args[i:i + 2]
    verbose = "--hits" in args
    if verbose:
        args.remove("--hits")
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    if "--weapon" in args:
        i = args.index("--weapon")
        weapon = args[i + 1]
        del args[i:i + 2]
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    paths = args or sorted(os.path.join(root, "levels", f) for f in os.listdir(os.path.join(root, "levels"))
                           if f.endswith(".json"))
    print("%s, %s pilot, %d runs per level: hits taken (of them absorbed by a shield), destroyed, pickups, "
          "boss fight" % (weapon, pilot, runs))
    for path in paths:
        level = load(path)
        sims = [Sim(level, weapon, random.Random(n), pilot).run() for n in range(runs)]
        hits = [sim.hits + sim.shield_saves for sim in sims]
        saves = sum(sim.shield_saves for sim in sims) / runs
        picked = {}
        for sim in sims:
            for kind, n in sim.picked.items():
                picked[kind] = picked.get(kind, 0) + n / runs
        fights = [sim.boss_down - sim.boss_released for sim in sims if sim.boss_down is not None]
        boss = ""
        if any(sim.boss_released is not None for sim in sims):
            boss = "boss down in %d of %d runs, %.0f s on average" % (
                len(fights), runs, sum(fights) / len(fights) if fights else 0)
        print("  %-26s hits %4.1f (%.1f) [%d-%d]  destroyed %5.1f  %s  %s" % (
            os.path.basename(path), sum(hits) / runs, saves, min(hits), max(hits),
            sum(sim.killed for sim in sims) / runs,
            " ".join("%s %.1f" % kv for kv in sorted(picked.items())), boss))
        if verbose:
            for sim in sims:
                for entry in sim.hit_log:
                    print("      hit at", entry)

if __name__ == "__main__":
    main()
