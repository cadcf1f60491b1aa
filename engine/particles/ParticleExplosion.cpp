/*
 * Fills a definition with a burst preset, passes it to ParticleSystem::init and, if that succeeds,
 * turns on removal from the parent once the burst has died out.
 */
#include "engine/particles/ParticleExplosion.h"

#include "engine/base/Create.h"

namespace engine {

ParticleExplosion* ParticleExplosion::create() {
    return createObject<ParticleExplosion>();
}

ParticleExplosion* ParticleExplosion::createWithTotalParticles(int count) {
    return createObject<ParticleExplosion>(count);
}

bool ParticleExplosion::init() {
    return init(500);
}

// The rate follows from the count: 500 particles over 0.1 s give 5000 per second. A count of 0 or
// less gives a rate of 0, with which update emits nothing.
bool ParticleExplosion::init(int count) {
    ParticleDefinition d;
    d.maxParticles = count;
    d.duration = burstSeconds;
    // All of them within the burst.
    d.emissionRate = count > 0 ? float(count) / burstSeconds : 0.0f;
    d.mode = ParticleDefinition::Mode::Gravity;
    d.angle = 90.0f;
    d.angleVar = 360.0f;
    d.speed = 70.0f;
    d.speedVar = 40.0f;
    d.life = 1.0f;
    d.lifeVar = 0.5f;
    d.startSize = 15.0f;
    d.startSizeVar = 10.0f;
    d.endSize = -1.0f;
    d.startColor = Color4F{1.0f, 1.0f, 1.0f, 1.0f};
    d.endColor = Color4F{1.0f, 1.0f, 1.0f, 0.0f};
    d.blendSource = 770;
    d.blendDestination = 1;
    if (!ParticleSystem::init(d)) {
        return false;
    }
    setAutoRemoveOnFinish(true);
    return true;
}

} // namespace engine
