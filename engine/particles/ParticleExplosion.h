#pragma once

#include "engine/particles/ParticleSystem.h"

namespace engine {

/// A burst: every particle leaves in a random direction within the first 0.1 s, then the system
/// stops emitting. Its looks (speed, life, size, colours, texture) are meant to be set by the caller;
/// the preset gives a white additive puff.
class ParticleExplosion : public ParticleSystem {
public:
    static constexpr float burstSeconds = 0.1f;

    static ParticleExplosion* create();
    static ParticleExplosion* createWithTotalParticles(int count);

    bool init() override;
    bool init(int count);
};

} // namespace engine
