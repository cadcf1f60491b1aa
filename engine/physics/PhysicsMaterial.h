#pragma once

namespace engine {

/// Surface values of a shape. Contact detection does not use them; they are kept so that game code
/// can state them and read them back.
struct PhysicsMaterial {
    float density = 0.1f;
    float restitution = 1.0f;
    float friction = 0.0f;

    constexpr PhysicsMaterial() = default;
    constexpr PhysicsMaterial(float densityValue, float restitutionValue, float frictionValue)
        : density(densityValue), restitution(restitutionValue), friction(frictionValue) {}
};

} // namespace engine
