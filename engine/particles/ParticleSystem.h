#pragma once

#include "engine/base/Color4F.h"
#include "engine/base/Rect.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Vec2.h"
#include "engine/particles/ParticleDefinition.h"
#include "engine/scene/Node.h"
#include "engine/scene/Texture.h"

#include <string>
#include <vector>

namespace engine {

class Random;

class SpriteFrame;

/// An emitter node. Each update emits particles at the emission rate (up to the particle limit,
/// for `duration` seconds or forever) and moves, shrinks, turns and fades the live ones. It runs
/// in the scheduler's scaled time while the node runs; update() may also be called directly, for
/// instance to pre-advance a system before it is shown. Random values come from the engine's
/// shared generator, so a run is reproducible from its seed.
class ParticleSystem : public Node {
public:
    enum class PositionType {
        /// Particles stay where they were emitted in the scene when the emitter moves.
        Free,
        /// Particles move with the emitter's parent, not with the emitter itself.
        Relative,
        /// Particles move with the emitter.
        Grouped,
    };
    using Mode = ParticleDefinition::Mode;

    struct Particle {
        Vec2 origin; // emission point, in the space of the position type
        Vec2 offset; // travelled from the origin
        Vec2 velocity;
        float radialAccel = 0.0f, tangentialAccel = 0.0f;
        float angle = 0.0f, angularSpeed = 0.0f, radius = 0.0f, radiusSpeed = 0.0f; // radius mode, radians
        Color4F color, colorSpeed;
        float size = 0.0f, sizeSpeed = 0.0f;
        float rotation = 0.0f, rotationSpeed = 0.0f;
        float timeToLive = 0.0f;
        Vec2 position() const { return origin + offset; }
    };

    static constexpr float durationInfinity = -1.0f;

    /// From a particle plist; nullptr when the file is missing or malformed (reported once).
    static ParticleSystem* create(const std::string& plistFile);
    static ParticleSystem* createWithDefinition(const ParticleDefinition& definition);
    /// An empty gravity-mode system for `count` particles, configured by its setters.
    static ParticleSystem* createWithTotalParticles(int count);

    bool init() override;
    bool init(const ParticleDefinition& definition);

    void onEnter() override;
    /// Emits, advances and retires particles by `dt` seconds.
    void update(float dt) override;

    /// Ends emission; live particles finish their lives.
    void stopSystem();
    /// Starts emitting again from the beginning, dropping live particles.
    void resetSystem();
    /// Emitting (neither stopped nor past its duration).
    bool isActive() const { return _active; }
    bool isFull() const { return _particles.size() >= static_cast<std::size_t>(_definition.maxParticles); }
    std::size_t getParticleCount() const { return _particles.size(); }
    const std::vector<Particle>& getParticles() const { return _particles; }

    /// Removes the node from its parent once it has stopped and its last particle has died.
    void setAutoRemoveOnFinish(bool autoRemove) { _autoRemoveOnFinish = autoRemove; }
    bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }
    void setPositionType(PositionType type) { _positionType = type; }
    PositionType getPositionType() const { return _positionType; }
    /// Each particle turns to face the way it moves (its spin is added on top).
    void setDirectionOriented(bool oriented) { _directionOriented = oriented; }
    bool isDirectionOriented() const { return _directionOriented; }

    void setTexture(Texture* texture);
    /// Draws each particle with the frame's region of its texture.
    void setSpriteFrame(SpriteFrame* frame);
    Texture* getTexture() const { return _texture.get(); }
    void setBlendAdditive(bool additive) { _additive = additive; }
    /// The generator the particles' variances are drawn from: the shared one (null, the default),
    /// or one of the caller's that outlives the system, so that its draws leave the shared one alone.
    void setRandom(Random* generator) { _random = generator; }
    bool isBlendAdditive() const { return _additive; }

    // The emitter's values; changes apply to particles emitted afterwards.
    const ParticleDefinition& getDefinition() const { return _definition; }
    void setTotalParticles(int count);
    int getTotalParticles() const { return _definition.maxParticles; }
    void setDuration(float seconds) { _definition.duration = seconds; }
    float getDuration() const { return _definition.duration; }
    void setEmissionRate(float perSecond) { _emissionRate = perSecond; }
    float getEmissionRate() const { return _emissionRate; }
    void setEmitterMode(Mode mode) { _definition.mode = mode; }
    Mode getEmitterMode() const { return _definition.mode; }
    void setAngle(float degrees) { _definition.angle = degrees; }
    void setAngleVar(float degrees) { _definition.angleVar = degrees; }
    void setSpeed(float speed) { _definition.speed = speed; }
    float getSpeed() const { return _definition.speed; }
    void setSpeedVar(float speed) { _definition.speedVar = speed; }
    float getSpeedVar() const { return _definition.speedVar; }
    void setGravity(const Vec2& gravity) { _definition.gravity = gravity; }
    void setRadialAccel(float accel) { _definition.radialAccel = accel; }
    void setRadialAccelVar(float accel) { _definition.radialAccelVar = accel; }
    void setTangentialAccel(float accel) { _definition.tangentialAccel = accel; }
    void setTangentialAccelVar(float accel) { _definition.tangentialAccelVar = accel; }
    void setLife(float seconds) { _definition.life = seconds; }
    float getLife() const { return _definition.life; }
    void setLifeVar(float seconds) { _definition.lifeVar = seconds; }
    void setStartSize(float size) { _definition.startSize = size; }
    void setStartSizeVar(float size) { _definition.startSizeVar = size; }
    /// A negative end size keeps each particle's start size.
    void setEndSize(float size) { _definition.endSize = size; }
    void setEndSizeVar(float size) { _definition.endSizeVar = size; }
    void setStartSpin(float degrees) { _definition.startSpin = degrees; }
    void setStartSpinVar(float degrees) { _definition.startSpinVar = degrees; }
    void setEndSpin(float degrees) { _definition.endSpin = degrees; }
    void setEndSpinVar(float degrees) { _definition.endSpinVar = degrees; }
    void setStartColor(const Color4F& color) { _definition.startColor = color; }
    void setStartColorVar(const Color4F& color) { _definition.startColorVar = color; }
    void setEndColor(const Color4F& color) { _definition.endColor = color; }
    void setEndColorVar(const Color4F& color) { _definition.endColorVar = color; }
    /// Emission points spread by up to this much around the emitter.
    void setPosVar(const Vec2& spread) { _definition.posVar = spread; }
    const Vec2& getPosVar() const { return _definition.posVar; }
    void setStartRadius(float radius) { _definition.startRadius = radius; }
    void setStartRadiusVar(float radius) { _definition.startRadiusVar = radius; }
    void setEndRadius(float radius) { _definition.endRadius = radius; }
    void setEndRadiusVar(float radius) { _definition.endRadiusVar = radius; }
    void setRotatePerSecond(float degrees) { _definition.rotatePerSecond = degrees; }
    void setRotatePerSecondVar(float degrees) { _definition.rotatePerSecondVar = degrees; }

    void draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) override;

private:
    void emit(const Vec2& origin);
    void advance(Particle& p, float dt) const;
    /// Where new particles start, in the space of the position type.
    Vec2 emissionOrigin() const;

    ParticleDefinition _definition;
    float _emissionRate = 0.0f;
    Random* _random = nullptr;
    float _emitCounter = 0.0f;
    float _elapsed = 0.0f;
    bool _active = true;
    bool _autoRemoveOnFinish = false;
    bool _directionOriented = false;
    PositionType _positionType = PositionType::Free;
    std::vector<Particle> _particles;

    RefPtr<Texture> _texture;
    Rect _textureRect; // pixels; empty: the whole texture
    bool _textureRotated = false;
    bool _additive = false;
};

} // namespace engine
