#pragma once

#include "engine/base/Color4F.h"
#include "engine/base/Vec2.h"

#include <string>

namespace engine {

/// What a particle plist describes: the emitter and the ranges its particles are drawn from. Each
/// "...Var" is a variance: a particle takes value + variance × u with u uniform in [-1, 1).
/// Angles are degrees counter-clockwise from +x (90 is up); spins are degrees clockwise.
struct ParticleDefinition {
    enum class Mode { Gravity = 0, Radius = 1 };

    /// Largest file value accepted for maxParticles; a larger one is treated as a corrupt file.
    static constexpr int particleLimit = 100000;

    int maxParticles = 0;
    /// Seconds of emission; negative emits forever.
    float duration = -1.0f;
    /// Particles per second; negative: maxParticles / life, so that a full system stays full.
    float emissionRate = -1.0f;
    Mode mode = Mode::Gravity;

    float angle = 0.0f, angleVar = 0.0f;
    float life = 1.0f, lifeVar = 0.0f;
    /// A negative end size keeps each particle's start size.
    float startSize = 0.0f, startSizeVar = 0.0f, endSize = 0.0f, endSizeVar = 0.0f;
    float startSpin = 0.0f, startSpinVar = 0.0f, endSpin = 0.0f, endSpinVar = 0.0f;
    Color4F startColor{1, 1, 1, 1}, startColorVar{0, 0, 0, 0};
    Color4F endColor{1, 1, 1, 0}, endColorVar{0, 0, 0, 0};
    /// Where the emitter starts (its node position) and the spread of emission points around it.
    Vec2 sourcePosition, posVar;

    // Gravity mode: particles fly off at `speed` and accelerate.
    float speed = 0.0f, speedVar = 0.0f;
    Vec2 gravity;
    float radialAccel = 0.0f, radialAccelVar = 0.0f;
    float tangentialAccel = 0.0f, tangentialAccelVar = 0.0f;

    // Radius mode: particles circle the emitter, the radius going from start to end over their life.
    float startRadius = 0.0f, startRadiusVar = 0.0f;
    /// A negative end radius keeps the start radius.
    float endRadius = 0.0f, endRadiusVar = 0.0f;
    float rotatePerSecond = 0.0f, rotatePerSecondVar = 0.0f;

    /// Blend factors as the files store them (GL enum values); a destination of 1 (one) is additive.
    int blendSource = 770;
    int blendDestination = 771;
    /// A sprite-frame name or an image file (relative to the plist's folder or the asset root).
    std::string textureFileName;

    bool isAdditive() const { return blendDestination == 1; }

    /// Parses an XML plist. On failure `error` says why and `out` is left unchanged.
    static bool parse(const std::string& xml, ParticleDefinition& out, std::string& error);
    /// Reads an asset; a missing or malformed file is reported once with its name and yields false.
    static bool load(const std::string& name, ParticleDefinition& out);
};

} // namespace engine
