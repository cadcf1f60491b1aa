/*
 * Pure calculations that turn fractions, angles and distances into points, velocities and
 * durations; nothing is stored between calls.
 */
#include "src/game/Movement.h"

#include <cmath>
#include <numbers>

namespace movement {

namespace {
constexpr float radiansPerDegree = std::numbers::pi_v<float> / 180.0f;
}

engine::Vec2 visiblePoint(const Frame& frame, float fx, float fy) {
    return {frame.origin.x + fx * frame.size.width, frame.origin.y + fy * frame.size.height};
}

engine::Vec2 velocityAtAngle(float degrees, float speed) {
    float a = degrees * radiansPerDegree;
    return {std::cos(a) * speed, -std::sin(a) * speed};
}

engine::Vec2 velocityTowards(const engine::Vec2& from, const engine::Vec2& to, float speed) {
    return (to - from).getNormalized() * speed;
}

engine::Vec2 aimedTarget(const Frame& frame, float fromX, float fromY, const engine::Vec2& ship) {
    float w = frame.size.width;
    float h = frame.size.height;
    // With origin 0, width 400, fromX 0.5 and the ship at x 300, the offset 0.25 grows to 0.375,
    // so the target is x 350.
    return {frame.origin.x + w * (fromX + 1.5f * (ship.x / w - fromX)),
            frame.origin.y + h * (fromY + 1.5f * (ship.y / h - fromY))};
}

engine::Vec2 circlePoint(const Frame& frame, float degrees, float radius, float cx, float cy) {
    float a = degrees * radiansPerDegree;
    return {frame.origin.x + frame.size.width * cx + radius * std::cos(a),
            frame.origin.y + frame.size.height * cy + radius * std::sin(a)};
}

float turboClimbDuration(float y, float restY, float turboY, float fullSeconds) {
    float span = turboY - restY;
    // Equal heights leave nothing to climb and would make the division below fail.
    if (span == 0.0f) {
        return 0.0f;
    }
    // From rest 100 to turbo 300, a start at 200 needs half of fullSeconds.
    float seconds = (1.0f - (y - restY) / span) * fullSeconds;
    return seconds > 0.0f ? seconds : 0.0f;
}

float followDuration(float shipX, float ownX, float width) {
    // The added hundredth keeps the duration above zero when both x values are equal.
    return (width > 0.0f ? std::fabs(shipX - ownX) / width : 0.0f) + 0.01f;
}

} // namespace movement
