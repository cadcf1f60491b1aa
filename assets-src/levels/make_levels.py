#!/usr/bin/env python3
"""Writes the five level sources into levels/ and prints their timing.

    python3 assets-src/levels/make_levels.py            # write levels/*.json, print a summary
    python3 assets-src/levels/make_levels.py --check    # only compare with the committed files

The JSON files are what the build compiles; this script is only a convenient way to write the
repetitive waves. Running it rewrites all five files, so a hand edit of a JSON file should be
carried over here (--check lists the files that differ).

Colour language shared by all levels: a breakable's tint is that of its health (deeper = more hits
left), Rainbow marks a pickup carrier, Red marks something aimed at or hunting the ship, Orange a comet
(cannot be destroyed, dodge it), Yellow a duck. Spikes and the boss keep their own colours.
"""

import os
import sys

sys.dont_write_bytecode = True

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from levelkit import (BOTTOM, TOP, aimed, at, check, choose, circle, coverage, cross, drop, follow, line,
                      loop, named, on_ship, pause, pressure, section, summary, timeline, to_json, wave_h,
                      wave_v, zigzag)


def lanes(kind, hp, columns, dur, wait=0.0, bonus="None", color=None, fire=None):
    """One breakable per column, all released together, falling straight down."""
    out = []
    for n, x in enumerate(columns):
        out += line(kind, hp, x, TOP, x, BOTTOM, dur, wait=wait if n == 0 else 0.0, bonus=bonus, color=color,
                    fire=fire)
    return out


def vee(kind, hp, dur, wait=0.0, fire=None, spread=0.2, step=0.07):
    """Five breakables in a V pointing down, keeping their shape on the way down."""
    out = []
    for n, (dx, dy) in enumerate([(0, 0), (-1, 1), (1, 1), (-2, 2), (2, 2)]):
        x, y = 0.5 + dx * spread, TOP + dy * step
        out += line(kind, hp, x, y, x, y - 1.25, dur, wait=wait if n == 0 else 0.0, fire=fire)
    return out


def comet_lanes(columns, dur, wait=0.0):
    out = []
    for n, x in enumerate(columns):
        out += line("Comet", 0, x, 1.0, x, -0.5, dur, wait=wait if n == 0 else 0.0, color="Orange")
    return out


def comet_drop(dur, wait=0.0):
    return drop("Comet", 0, dur, wait=wait, fy=1.0, ty=-0.5, color="Orange")


def comet_on_ship(dur, wait=0.0):
    return on_ship("Comet", 0, dur, wait=wait, fy=1.0, ty=-0.5, color="Orange")


def spike_row(y, leftwards, n, wait, dur=7.0, wait_first=0.0):
    fx, tx = (1.1, -0.1) if leftwards else (-0.1, 1.1)
    return loop(n, wave_h("Spike", 1, fx, tx, y, 0.04, 360, dur, wait=wait, color="None"), wait=wait_first)


def first_light():
    """First light: meteoroids, the first saucers, a duck, one turbo. Almost nothing fires."""
    opening = (
        section(2.0)
        + loop(6, drop("Meteoroid", 1, 5.0, wait=1.5))
        + lanes("Meteoroid", 2, [0.3, 0.7], 5.0, wait=1.5)
    )
    gates = (
        loop(4, lanes("Ufo1", 1, [0.25, 0.75], 4.5, wait=1.6), wait=3.0)
        + line("Ufo1", 2, 0.5, TOP, 0.5, BOTTOM, 4.5, wait=1.6, bonus="Star")
    )
    snakes = (
        loop(5, wave_h("Ufo2", 1, -0.1, 1.1, 0.74, 0.05, 720, 7.0, wait=0.55), wait=3.5)
        + wave_h("Ufo2", 1, -0.1, 1.1, 0.74, 0.05, 720, 7.0, wait=0.55, bonus="Points500")
        + loop(5, wave_h("Ufo2", 1, 1.1, -0.1, 0.6, 0.05, 720, 7.0, wait=0.55), wait=4.0)
        + wave_h("Ufo2", 1, 1.1, -0.1, 0.6, 0.05, 720, 7.0, wait=0.55, bonus="Points500")
    )
    star_v = (
        section(5.0)
        + line("Meteoroid", 1, 0.5, TOP, 0.5, BOTTOM, 5.0, bonus="Star")
        + lanes("Meteoroid", 1, [0.35, 0.65], 5.0, wait=0.4, bonus="Star")
        + lanes("Meteoroid", 1, [0.2, 0.8], 5.0, wait=0.4)
    )
    # The ring forms on the right and turns anticlockwise, so it is not all in the ship's column at once.
    carousel = (
        loop(7, circle("Ufo1", 1, (0.5, 0.66), (0.5, 0.66), 0.3, 0, 360, 6.0, wait=0.45), wait=6.0)
        + circle("Ufo1", 1, (0.5, 0.66), (0.5, 0.66), 0.3, 0, 360, 6.0, wait=0.45, bonus="Points500")
    )
    shower = (
        loop(9, drop("Meteoroid", 1, 4.5, wait=0.9), wait=6.0)
        + drop("Meteoroid", 1, 4.5, wait=0.9, bonus="Shield")
        + loop(7, drop("Meteoroid", 2, 4.5, wait=1.0))
    )
    duck = (
        wave_h("Duck", 2, -0.1, 1.1, 0.85, 0.03, 1080, 6.0, wait=4.0, bonus="Points500", color="Yellow")
        + pause(6.0)
    )
    # The first saucers that shoot: slow aimed shots from high up, easy to step aside from.
    shooters = (
        loop(3, line("Ufo2", 2, -0.1, 0.88, 1.1, 0.72, 8.0, wait=1.5, fire=3.5))
        + loop(3, line("Ufo2", 2, 1.1, 0.8, -0.1, 0.66, 8.0, wait=1.5, fire=3.5), wait=2.5)
    )
    # Three lanes with safe gaps between them; with the turbo the ship rams through all of them.
    turbo_gate = (
        line("Ufo2", 1, 0.5, TOP, 0.5, BOTTOM, 5.0, wait=6.0, bonus="Turbo")
        + loop(8, lanes("Meteoroid", 1, [0.2, 0.5, 0.8], 3.5, wait=0.7), wait=3.5)
    )
    finale = (
        loop(4, line("Ufo1", 1, 0.1, TOP, 0.9, BOTTOM, 4.5, wait=1.2)
             + line("Ufo1", 1, 0.9, TOP, 0.1, BOTTOM, 4.5), wait=5.0)
        + line("Ufo2", 3, 0.5, TOP, 0.5, BOTTOM, 5.0, wait=2.5, bonus="Star")
        + pause(6.0)
    )
    return timeline(named(opening=opening, gates=gates, snakes=snakes, star_v=star_v, carousel=carousel,
                          shower=shower, duck=duck, shooters=shooters, turbo_gate=turbo_gate, finale=finale))


def ember_drift():
    """Ember drift: splitting asteroids, weaving saucers, lasers straight down, the first comets,
    warnings before aimed charges, and waves that change from run to run."""
    drift = (
        section(2.0)
        + loop(5, cross("Asteroid", 1, 6.0, wait=2.0) + drop("Meteoroid", 1, 4.5, wait=1.2))
        # Both halves of a split rock carry its pickup.
        + cross("Asteroid", 1, 6.0, wait=2.0, bonus="Star")
    )
    weavers = (
        loop(3, wave_v("Ufo1", 1, 0.3, TOP, BOTTOM, 0.1, 540, 6.0, wait=1.2)
             + wave_v("Ufo1", 1, 0.7, TOP, BOTTOM, 0.1, 540, 6.0), wait=3.0)
        + loop(3, wave_v("Ufo2", 2, 0.5, TOP, BOTTOM, 0.18, 720, 7.0, wait=1.4), wait=2.5)
        + wave_v("Ufo2", 2, 0.5, TOP, BOTTOM, 0.25, 720, 7.0, wait=1.2, bonus="Star")
    )
    # They blink where they will come down, then descend firing lasers straight down.
    lasers = (
        line("Ufo1", 1, 0.2, 0.9, 0.2, BOTTOM, 6.0, wait=4.0, delay=1.5, fire=3.5)
        + line("Ufo1", 1, 0.8, 0.9, 0.8, BOTTOM, 6.0, wait=1.5, delay=1.5, fire=3.5)
        + line("Ufo1", 1, 0.5, 0.9, 0.5, BOTTOM, 6.0, wait=1.5, delay=1.5, fire=3.5)
    )
    formation = (
        vee("Ufo1", 1, 6.5, wait=5.0)
        + vee("Ufo2", 1, 6.5, wait=4.0)
        + vee("Ufo1", 2, 6.5, wait=4.0)
    )
    variety = choose("wave", [
        loop(3, line("Ufo2", 1, 0.15, TOP, 0.85, BOTTOM, 4.0, wait=0.8)
             + line("Ufo2", 1, 0.85, TOP, 0.15, BOTTOM, 4.0, wait=0.8)),
        loop(6, wave_h("Ufo1", 1, -0.1, 1.1, 0.7, 0.08, 540, 6.0, wait=0.8)),
        loop(8, drop("Meteoroid", 1, 4.0, wait=0.65)) + pause(0.8),
    ], wait=6.0) + drop("Ufo2", 2, 5.0, wait=1.5, bonus="Star")
    comets = (
        comet_drop(2.0, wait=5.0) + comet_drop(2.0, wait=1.2) + comet_drop(2.0, wait=1.2)
        + comet_drop(2.0, wait=1.5) + comet_drop(2.0)
    )
    charges = (
        loop(2, aimed("Meteoroid", 1, 0.1, 0.92, 3.0, wait=3.0, delay=1.0)
             + aimed("Meteoroid", 1, 0.9, 0.92, 3.0, wait=1.6, delay=1.0))
        + aimed("Ufo2", 2, 0.5, 0.92, 3.0, wait=1.6, delay=1.2)
    )
    rocks = choose("rocks", [
        loop(3, lanes("Asteroid", 1, [0.25, 0.75], 5.0, wait=1.8)),
        loop(6, cross("Asteroid", 1, 5.0, wait=0.9)),
    ], wait=4.0)
    storm = (
        line("Ufo2", 1, 0.5, TOP, 0.5, BOTTOM, 4.5, wait=4.0, bonus="Shield")
        + loop(4, cross("Meteoroid", 1, 4.0, wait=0.55) + cross("Meteoroid", 1, 4.0, wait=0.55)
               + drop("Ufo2", 2, 5.0, wait=0.55, fire=3.0), wait=2.0)
    )
    flank = choose("side", [
        loop(5, line("Ufo1", 1, -0.1, 0.9, 1.1, 0.55, 5.0, wait=0.7, fire=2.0)),
        loop(5, line("Ufo1", 1, 1.1, 0.9, -0.1, 0.55, 5.0, wait=0.7, fire=2.0)),
    ], wait=4.0)
    duck = wave_h("DuckMirrored", 2, 1.1, -0.1, 0.84, 0.04, 900, 6.0, wait=3.0, bonus="Points500",
                  color="Yellow")
    turbo_gate = (
        line("Ufo1", 1, 0.5, TOP, 0.5, BOTTOM, 4.5, wait=5.0, bonus="Turbo")
        + loop(8, drop("Asteroid", 1, 3.5, wait=0.7), wait=3.5)
    )
    finale = (
        wave_v("Ufo2", 3, 0.25, TOP, BOTTOM, 0.1, 360, 9.0, wait=5.0, fire=2.2)
        + wave_v("Ufo2", 3, 0.75, TOP, BOTTOM, 0.1, 360, 9.0, fire=2.2)
        + loop(6, drop("Meteoroid", 1, 4.0, wait=1.0), wait=2.0)
        + line("Ufo1", 3, 0.5, TOP, 0.5, BOTTOM, 5.0, wait=2.0, bonus="Star")
        + pause(6.0)
    )
    return timeline(named(drift=drift, weavers=weavers, lasers=lasers, formation=formation, variety=variety,
                          comets=comets, charges=charges, rocks=rocks, storm=storm, flank=flank, duck=duck,
                          turbo_gate=turbo_gate, finale=finale))


def cinder_belt():
    """Cinder belt: the big asteroid, spikes, drops on the ship, the first enemy ship that hunts
    the player, spirals, and belts of rocks built from loops inside loops."""
    belt = (
        section(2.0)
        + loop(3, loop(4, drop("Meteoroid", 1, 4.0, wait=0.7))
               + cross("Asteroid", 1, 5.0, wait=0.8), end_wait=1.5)
    )
    spikes = (
        spike_row(0.84, True, 2, 1.8)
        + at(3.5, spike_row(0.84, True, 2, 1.8))
        + at(1.0, spike_row(0.76, False, 2, 1.8))
    )
    # Rocks dropped right into the ship's column: shoot them or step aside. Then comets: step aside.
    drops = (
        loop(5, on_ship("Meteoroid", 1, 3.0, wait=1.4), wait=4.0)
        + loop(3, comet_on_ship(3.0, wait=1.8), wait=2.0)
    )
    hunter = (
        follow("EnemyShip", 8, 0.5, 0.82, 2.0, wait=4.0, color="Red", fire=2.0)
        + loop(8, drop("Meteoroid", 1, 4.5, wait=1.2), wait=3.0)
        + pause(4.0)
    )
    # Comets close the edges; the saucers weave down the open middle.
    corridor = (
        loop(4, comet_lanes([0.12, 0.88], 1.6, wait=1.2)
             + wave_v("Ufo3", 2, 0.5, TOP, BOTTOM, 0.12, 540, 6.0, wait=0.2, fire=2.6)
             + comet_lanes([0.12, 0.88], 1.6, wait=1.0), wait=2.0)
        + loop(4, wave_v("Ufo1", 1, 0.3, TOP, BOTTOM, 0.08, 360, 5.0, wait=1.0)
               + wave_v("Ufo1", 1, 0.7, TOP, BOTTOM, 0.08, 360, 5.0), wait=2.0)
    )
    spiral = (
        loop(5, circle("Ufo3", 2, (0.5, 0.75), (0.5, 0.55), 0.45, 90, 630, 5.0, wait=0.5, keep=False,
                       fire=2.8), wait=1.0)
        + circle("Ufo3", 2, (0.5, 0.75), (0.5, 0.55), 0.45, 90, 630, 5.0, wait=0.5, keep=False,
                 bonus="Points500")
    )
    # Cracking it pays: its Star passes to both halves and then to all four meteoroids.
    big_rock = (
        line("AsteroidXl", 2, 0.5, 1.15, 0.5, -0.2, 9.0, wait=5.0, bonus="Star")
        + loop(3, lanes("Meteoroid", 1, [0.1, 0.9], 4.0, wait=1.8), wait=1.0)
    )
    ambush = choose("ambush", [
        loop(6, drop("Ufo3", 1, 3.2, wait=0.7, aim=True, fx=0.5, color="Red")),
        loop(3, aimed("Ufo3", 1, 0.12, 0.9, 3.0, wait=0.7, delay=1.0)
             + aimed("Ufo3", 1, 0.88, 0.9, 3.0, wait=0.7, delay=1.0)),
        loop(6, cross("Ufo2", 2, 4.5, wait=0.7, fire=2.0)),
    ], wait=5.0)
    mix = (
        line("Ufo2", 1, 0.5, TOP, 0.5, BOTTOM, 4.5, wait=4.0, bonus="Shield")
        + loop(2, loop(3, wave_h("Ufo1", 1, -0.1, 1.1, 0.78, 0.04, 540, 6.0, wait=0.6, fire=2.2))
               + wave_h("Spike", 1, 1.1, -0.1, 0.68, 0.04, 360, 6.0, wait=1.0, color="None"),
               end_wait=2.0)
    )
    turbo_gate = (
        line("Ufo3", 1, 0.5, TOP, 0.5, BOTTOM, 4.5, wait=4.0, bonus="Turbo")
        + loop(3, loop(4, lanes("Ufo3", 1, [0.15, 0.5, 0.85], 3.0, wait=0.6))
               + lanes("Asteroid", 1, [0.33, 0.67], 3.0, wait=0.6), wait=3.0)
    )
    finale = (
        follow("EnemyShip", 10, 0.2, 0.84, 2.0, wait=5.0, fire=1.8, bonus="Star")
        + loop(6, circle("Ufo2", 2, (0.5, 0.68), (0.5, 0.68), 0.32, 180, -180, 7.0, wait=0.6, fire=3.5),
               wait=3.0)
        + loop(6, drop("Meteoroid", 2, 4.0, wait=1.2), wait=2.0)
        + pause(7.0)
    )
    return timeline(named(belt=belt, spikes=spikes, drops=drops, hunter=hunter, corridor=corridor,
                          spiral=spiral, big_rock=big_rock, ambush=ambush, mix=mix, turbo_gate=turbo_gate,
                          finale=finale))


def firestorm():
    """Firestorm: everything seen so far, denser and faster, with two hunters at once."""
    opening = (
        section(2.0)
        + loop(4, lanes("Ufo1", 1, [0.15, 0.85], 3.8, wait=0.8)
               + line("Ufo2", 1, 0.5, TOP, 0.5, BOTTOM, 3.8, wait=0.4))
        + loop(2, loop(5, cross("Meteoroid", 1, 3.5, wait=0.5)) + cross("AsteroidXl", 1, 6.0, wait=0.6),
               end_wait=1.5)
    )
    weave = (
        loop(2, wave_v("Ufo1", 1, 0.2, TOP, BOTTOM, 0.1, 720, 5.5, wait=0.9, fire=4.0)
             + wave_v("Ufo1", 1, 0.8, TOP, BOTTOM, 0.1, 720, 5.5, fire=4.0)
             + wave_v("Ufo2", 2, 0.5, TOP, BOTTOM, 0.12, 540, 5.5, wait=1.2, fire=4.4), wait=4.0)
        + wave_v("Ufo3", 3, 0.5, TOP, BOTTOM, 0.2, 540, 6.0, wait=1.0, bonus="Star")
    )
    comet_rain = (
        loop(2, comet_drop(4.0, wait=1.6) + comet_drop(4.0, wait=1.6),
             wait=5.0)
        + loop(6, drop("Meteoroid", 1, 3.5, wait=0.5))
    )
    hunters = (
        follow("EnemyShip", 10, 0.25, 0.84, 2.0, wait=4.0, color="Red", fire=3.4)
        + follow("EnemyShip", 10, 0.75, 0.74, 2.0, wait=3.0, color="Red", fire=4.0)
        + loop(10, choose("cover", [
            drop("Meteoroid", 1, 4.0, wait=1.1),
            cross("Ufo3", 1, 4.0, wait=1.1, fire=2.5),
            on_ship("Meteoroid", 2, 2.8, wait=1.1),
        ]), wait=2.0)
        + pause(4.0)
    )
    spirals = (
        loop(2, loop(3, circle("Ufo3", 2, (0.3, 0.8), (0.3, 0.55), 0.3, 90, 450, 4.5, wait=0.45, keep=False,
                               fire=5.0))
             + loop(3, circle("Ufo3", 2, (0.7, 0.8), (0.7, 0.55), 0.3, 90, -270, 4.5, wait=0.45, keep=False,
                              fire=5.0)), wait=4.0, end_wait=1.0)
        + circle("Ufo2", 1, (0.5, 0.7), (0.5, 0.7), 0.3, 90, 450, 5.0, wait=0.6, bonus="Points500")
    )
    spikes = (
        spike_row(0.86, True, 2, 1.8, dur=6.5)
        + at(2.5, spike_row(0.78, False, 2, 1.8, dur=6.5))
        + wave_h("Ufo2", 1, -0.1, 1.1, 0.86, 0.03, 360, 6.0, wait=1.0, bonus="Shield")
    )
    charges = loop(3, choose("flank", [
        aimed("Ufo3", 2, 0.1, 0.9, 2.6, wait=1.4, delay=0.8)
        + aimed("Ufo3", 2, 0.9, 0.9, 2.6, wait=0.5, delay=0.8),
        drop("Ufo1", 1, 2.8, wait=0.7, aim=True, fx=0.5, color="Red")
        + drop("Ufo1", 1, 2.8, wait=0.6, aim=True, fx=0.5, color="Red")
        + drop("Ufo1", 1, 2.8, wait=0.6, aim=True, fx=0.5, color="Red"),
    ]), wait=4.0)
    # Saucers crossing both ways, lasers raining down from every column they pass.
    crossfire = loop(2, line("Ufo1", 2, -0.1, 0.9, 1.1, 0.6, 5.0, wait=1.1, fire=2.2)
                     + line("Ufo1", 2, 1.1, 0.84, -0.1, 0.56, 5.0, wait=0.55, fire=2.2), wait=4.0)
    avalanche = (
        lanes("AsteroidXl", 1, [0.3], 7.0, wait=4.0)
        + lanes("AsteroidXl", 1, [0.7], 7.0, bonus="Star")
        + loop(5, drop("Meteoroid", 1, 3.5, wait=0.7))
        + loop(5, drop("Meteoroid", 1, 3.5, wait=0.6), wait=1.5)
        + comet_on_ship(1.6, wait=1.5)
    )
    ducks = (
        wave_h("Duck", 2, -0.1, 1.1, 0.88, 0.03, 1080, 5.0, wait=4.0, bonus="Points500", color="Yellow")
        + wave_h("DuckMirrored", 2, 1.1, -0.1, 0.8, 0.03, 1080, 5.0, wait=0.8, bonus="Star", color="Yellow")
        + loop(6, cross("Asteroid", 1, 4.0, wait=0.8))
    )
    twists = loop(1, choose("twist", [
        vee("Ufo2", 2, 5.5, wait=1.0, fire=2.4) + at(2.5, vee("Ufo1", 1, 5.5, fire=2.0)) + pause(3.0),
        loop(4, comet_lanes([0.1, 0.9], 1.4, wait=1.0)
             + wave_v("Ufo3", 2, 0.5, TOP, BOTTOM, 0.12, 360, 5.0, wait=0.5, fire=2.6)),
        loop(2, loop(4, on_ship("Meteoroid", 2, 2.6, wait=0.6)) + cross("Asteroid", 2, 4.0, wait=0.6),
             end_wait=1.5),
    ]), wait=4.0, end_wait=3.0)
    turbo_gate = (
        line("Ufo1", 1, 0.5, TOP, 0.5, BOTTOM, 4.0, wait=4.0, bonus="Turbo")
        + loop(2, loop(6, lanes("Meteoroid", 1, [0.1, 0.36, 0.64, 0.9], 3.0, wait=0.5))
               + lanes("Asteroid", 1, [0.5], 3.5, wait=0.5), wait=3.0)
    )
    finale = (
        follow("EnemyShip", 9, 0.5, 0.84, 2.0, wait=5.0, color="Red", fire=3.0)
        + loop(3, loop(3, wave_h("Ufo2", 2, -0.1, 1.1, 0.68, 0.05, 720, 6.0, wait=0.5, fire=2.6))
               + comet_on_ship(2.0, wait=1.0)
               + loop(3, wave_h("Ufo1", 2, 1.1, -0.1, 0.6, 0.05, 720, 6.0, wait=0.5)), wait=2.0, end_wait=1.5)
        + line("Ufo2", 4, 0.5, TOP, 0.5, BOTTOM, 5.0, wait=3.0, bonus="Star")
        + pause(7.0)
    )
    return timeline(named(opening=opening, weave=weave, comet_rain=comet_rain, hunters=hunters,
                          spirals=spirals, spikes=spikes, crossfire=crossfire, charges=charges,
                          avalanche=avalanche, ducks=ducks, twists=twists, turbo_gate=turbo_gate,
                          finale=finale))


def heart_of_the_pyre():
    """Heart of the pyre: a last run through everything, then the boss. After the boss falls the
    epilogue showers the player with pickups."""
    approach = (
        section(2.0)
        + loop(3, lanes("Ufo3", 2, [0.25, 0.75], 4.0, wait=1.0)
               + lanes("Ufo2", 2, [0.1, 0.5, 0.9], 4.0, wait=0.8, fire=3.4), end_wait=1.0)
        + loop(2, loop(4, drop("Meteoroid", 1, 3.5, wait=0.55)) + cross("AsteroidXl", 1, 6.0, wait=0.5),
               wait=2.0, end_wait=1.0)
    )
    gauntlet = (
        loop(2, wave_h("Ufo1", 2, -0.1, 1.1, 0.8, 0.05, 540, 5.5, wait=0.6, fire=3.2)
             + wave_h("Ufo1", 2, 1.1, -0.1, 0.66, 0.05, 540, 5.5, fire=3.2), wait=4.0)
        + spike_row(0.84, True, 2, 1.5, dur=6.0)
        + line("Ufo2", 1, 0.5, TOP, 0.5, BOTTOM, 4.0, wait=1.5, bonus="Shield")
    )
    comets = (
        loop(2, comet_on_ship(3.0, wait=2.0), wait=4.0)
        + loop(3, aimed("Meteoroid", 1, 0.5, 0.92, 2.6, wait=1.2, delay=0.8))
    )
    hunters = (
        follow("EnemyShip", 12, 0.2, 0.84, 2.0, wait=4.0, fire=2.4, bonus="Star")
        + follow("EnemyShip", 12, 0.8, 0.74, 2.0, wait=2.5, color="Red", fire=2.7)
        + loop(2, choose("cover", [
            loop(3, drop("Ufo3", 1, 3.0, wait=0.7, aim=True, fx=0.5, color="Red")),
            loop(4, cross("Asteroid", 1, 4.0, wait=0.5)),
            loop(4, wave_v("Ufo2", 2, 0.5, TOP, BOTTOM, 0.3, 720, 5.0, wait=0.5, fire=2.8)),
        ]), wait=2.0, end_wait=2.0)
        + pause(4.0)
    )
    storm = (
        line("Ufo3", 1, 0.5, TOP, 0.5, BOTTOM, 4.0, wait=3.0, bonus="Turbo")
        + loop(3, loop(5, lanes("Meteoroid", 1, [0.12, 0.37, 0.63, 0.88], 2.8, wait=0.45))
               + circle("Ufo3", 1, (0.5, 0.9), (0.5, 0.5), 0.35, 90, 450, 3.0, wait=0.3, keep=False),
               wait=3.0)
        + loop(2, circle("Ufo2", 3, (0.5, 0.7), (0.5, 0.7), 0.32, 0, 360, 7.0, wait=0.7, fire=2.5)
               + circle("Ufo2", 3, (0.5, 0.7), (0.5, 0.7), 0.32, 180, 540, 7.0, fire=2.5), wait=5.0)
        + line("Ufo1", 3, 0.5, TOP, 0.5, BOTTOM, 4.5, wait=6.0, bonus="Points500")
    )
    crossfire = loop(3, line("Ufo1", 2, -0.1, 0.9, 1.1, 0.6, 4.5, wait=0.9, fire=2.2)
                     + line("Ufo1", 2, 1.1, 0.84, -0.1, 0.56, 4.5, wait=0.45, fire=2.2), wait=4.0)
    spirals = loop(3, circle("Ufo3", 2, (0.3, 0.8), (0.3, 0.55), 0.3, 90, 450, 4.5, wait=0.5, keep=False,
                             fire=4.0)
                   + circle("Ufo3", 2, (0.7, 0.8), (0.7, 0.55), 0.3, 90, -270, 4.5, keep=False, fire=4.0),
                   wait=4.0)
    corridor = (
        loop(2, comet_lanes([0.08, 0.92], 2.2, wait=1.4), wait=4.0)
        + vee("Ufo2", 1, 5.5, wait=0.2)
        + comet_lanes([0.08, 0.92], 2.2, wait=1.4)
    )
    rocks = (
        lanes("AsteroidXl", 1, [0.5], 6.5, wait=4.0)
        + spike_row(0.86, False, 2, 1.6, dur=6.0, wait_first=2.0)
        + loop(4, drop("Meteoroid", 1, 3.5, wait=0.7))
        + line("Ufo2", 2, 0.5, TOP, 0.5, BOTTOM, 4.0, wait=1.0, bonus="Star")
    )
    last_stand = loop(5, choose("stand", [
        loop(2, aimed("Ufo3", 2, 0.1, 0.9, 2.8, wait=1.1, delay=0.9)
             + aimed("Ufo3", 2, 0.9, 0.9, 2.8, wait=0.5, delay=0.9)) + pause(2.0),
        vee("Ufo1", 2, 5.0, wait=0.6, fire=2.6) + comet_on_ship(2.0, wait=2.0) + pause(2.5),
        loop(6, cross("Meteoroid", 1, 3.2, wait=0.5)) + cross("AsteroidXl", 1, 5.0, wait=0.5) + pause(2.5),
    ]), wait=4.0, end_wait=2.0)
    # The boss comes in behind a comet on the ship's column each second and a half: its herald.
    boss = (
        loop(4, comet_on_ship(1.9, wait=1.1), wait=3.0)
        + pause(3.0)
        + zigzag("Boss", 6, 0.5, 0.88, 3.0, color="None", fire=1.0)
    )
    proper = named(approach=approach, gauntlet=gauntlet, crossfire=crossfire, comets=comets, spirals=spirals,
                   hunters=hunters, corridor=corridor, rocks=rocks, last_stand=last_stand, storm=storm,
                   boss=boss)
    epilogue = (
        loop(8, wave_h("Meteoroid", 1, -0.1, 1.1, 0.86, 0.04, 720, 6.0, wait=0.5, bonus="Star"))
        + wave_h("Duck", 1, -0.1, 1.1, 0.86, 0.03, 1080, 6.0, wait=1.5, bonus="Points500", color="Yellow")
        + wave_h("DuckMirrored", 1, 1.1, -0.1, 0.76, 0.03, 1080, 6.0, wait=1.0, bonus="Points500",
                 color="Yellow")
        + loop(8, circle("Ufo1", 1, (0.5, 0.68), (0.5, 0.68), 0.3, 180, 540, 6.0, wait=0.45,
                         bonus="Points500"), wait=3.0)
        + pause(7.0)
    )
    return timeline(proper, named(epilogue=epilogue), boss_level=True)


LEVELS = [
    ("01-first-light", first_light),
    ("02-ember-drift", ember_drift),
    ("03-cinder-belt", cinder_belt),
    ("04-firestorm", firestorm),
    ("05-heart-of-the-pyre", heart_of_the_pyre),
]


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    only_check = "--check" in sys.argv
    problems, stale, built = [], [], []
    for name, build in LEVELS:
        level = build()
        built.append(level)
        problems += check(name, level)
        text = to_json(level, build.__doc__)
        path = os.path.join(root, "levels", name + ".json")
        if only_check:
            if not os.path.exists(path) or open(path).read() != text:
                stale.append(path)
        else:
            with open(path, "w") as f:
                f.write(text)
            print(summary(name, level))
    if not only_check:
        print("per minute of the level proper: targets, hit points, enemy shots (at most), comets")
        for (name, _), level in zip(LEVELS, built):
            p = pressure(level)
            print("  %-22s %5.1f s  %5.1f  %5.1f  %5.1f  %4.1f" % (name, p["seconds"], p["released"], p["hp"],
                                                               p["shots"], p["comets"]))
    problems += ["never used: " + m for m in coverage(built, os.path.join(root, "schema", "levels.fbs"))]
    for p in problems:
        print("problem:", p)
    for p in stale:
        print("differs from the generator:", p)
    return 1 if problems or stale else 0


if __name__ == "__main__":
    sys.exit(main())
