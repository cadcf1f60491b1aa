#pragma once

// The geometry behind the gameplay objects' movements and shots, as plain functions of the visible
// area so that it can be checked without a running scene.

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace movement {

/// The visible area that positions given as fractions refer to.
struct Frame {
    engine::Size size;
    engine::Vec2 origin;
};

/// The scene point of a fraction (fx, fy) of the visible frame.
engine::Vec2 visiblePoint(const Frame& frame, float fx, float fy);

/// `speed` along a rotation angle in degrees measured clockwise: (cos a, -sin a) * speed.
engine::Vec2 velocityAtAngle(float degrees, float speed);

/// `speed` towards `to`; zero when the two points coincide.
engine::Vec2 velocityTowards(const engine::Vec2& from, const engine::Vec2& to, float speed);

/// The end point of an aimed line: on the line from the start (fractions of the visible frame)
/// through `ship`, 1.5 times as far from the start as the ship.
engine::Vec2 aimedTarget(const Frame& frame, float fromX, float fromY, const engine::Vec2& ship);

/// A point on a circle: centre (cx, cy) as fractions of the visible frame, radius in points,
/// angle in degrees counter-clockwise.
engine::Vec2 circlePoint(const Frame& frame, float degrees, float radius, float cx, float cy);

/// Seconds of a turbo climb starting at height `y`: the full climb from `restY` lasts `fullSeconds`,
/// a climb from part-way proportionally less (never negative).
float turboClimbDuration(float y, float restY, float turboY, float fullSeconds);

/// Seconds of one sideways step of a following breakable: the distance as a fraction of the width
/// plus 0.01 s.
float followDuration(float shipX, float ownX, float width);

} // namespace movement
