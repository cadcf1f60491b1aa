/*
 * Simulates and draws the particles of one emitter. init copies the definition and derives the
 * emission rate and texture; onEnter schedules update, which adds particles through emit, moves
 * the living ones through advance and removes the expired, and draw turns the rest into textured
 * quads. The random choices are all made in emit, which stores start values and speeds per second,
 * so advance only has to integrate them. Particle coordinates are in the space selected by
 * _positionType, and emissionOrigin and draw must agree on what that space is.
 */
#include "engine/particles/ParticleSystem.h"

#include "engine/base/Create.h"
#include "engine/base/ErrorLog.h"
#include "engine/base/Random.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture.h"
#include "engine/scene/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr float degreesToRadians = std::numbers::pi_v<float> / 180.0f;

// Stretches a draw from 0 up to 1 over the variance range: 0 gives -1, 0.5 gives 0 and 0.75 gives
// 0.5.
float plusMinusOne(Random& random) {
    return random.nextFloat() * 2.0f - 1.0f;
}

// Varies each channel independently and clamps it: a base of 0.9 with variance 0.3 and a factor of
// 0.5 would be 1.05 and is stored as 1.
Color4F varied(const Color4F& base, const Color4F& variance, Random& random) {
    auto channel = [&random](float b, float v) { return std::clamp(b + v * plusMinusOne(random), 0.0f, 1.0f); };
    // Named steps keep the order of the random draws fixed (r, g, b, a).
    const float r = channel(base.r, variance.r);
    const float g = channel(base.g, variance.g);
    const float b = channel(base.b, variance.b);
    const float a = channel(base.a, variance.a);
    return {r, g, b, a};
}

// The clamp keeps the cast within 0 to 255. A value of 0.5 becomes 127.5 and rounds to 128.
uint8_t toByte(float value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

} // namespace

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    ParticleDefinition definition;
    if (!ParticleDefinition::load(plistFile, definition)) {
        return nullptr;
    }
    return createWithDefinition(definition);
}

ParticleSystem* ParticleSystem::createWithDefinition(const ParticleDefinition& definition) {
    return createObject<ParticleSystem>(definition);
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int count) {
    ParticleDefinition definition;
    // The other fields keep their defaults, a life of 1 s and a negative emission rate, so init
    // arrives at count particles per second.
    definition.maxParticles = std::clamp(count, 0, ParticleDefinition::particleLimit);
    return createObject<ParticleSystem>(definition);
}

bool ParticleSystem::init() {
    return init(ParticleDefinition{});
}

bool ParticleSystem::init(const ParticleDefinition& definition) {
    if (!Node::init()) {
        return false;
    }
    _definition = definition;
    _definition.maxParticles = std::clamp(_definition.maxParticles, 0, ParticleDefinition::particleLimit);
    // A negative rate asks for one that keeps the system full: 200 particles with a life of 4 s
    // give 50 per second. A life of 0 cannot be divided by, so the particle limit itself serves as
    // the rate.
    if (definition.emissionRate >= 0.0f) {
        _emissionRate = definition.emissionRate;
    } else {
        _emissionRate = definition.life > 0.0f ? float(_definition.maxParticles) / definition.life
                                               : float(_definition.maxParticles);
    }
    _additive = definition.isAdditive();
    // Room for the full limit is taken up front, so that emitting does not have to reallocate
    // during a frame.
    _particles.reserve(static_cast<std::size_t>(_definition.maxParticles));
    setPosition(definition.sourcePosition);

    const std::string& textureName = definition.textureFileName;
    if (!textureName.empty()) {
        // Our plists name sprite frames of the loaded sheet; a plain image file works as well.
        if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(textureName)) {
            setSpriteFrame(frame);
        } else if (FileUtils::getInstance()->isFileExist(textureName)) {
            setTexture(TextureCache::getInstance()->addImage(textureName));
        } else {
            ErrorLog::reportOnce("particles: texture not found (no sprite frame or image): \"" + textureName +
                                 "\"");
        }
    }
    return true;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::setTexture(Texture* texture) {
    _texture = texture;
    // An empty rectangle makes draw use the whole texture.
    _textureRect = Rect{};
    _textureRotated = false;
}

void ParticleSystem::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        setTexture(nullptr);
        return;
    }
    _texture = frame->getTexture();
    // The size is that of the upright frame; draw swaps its sides when the frame is stored
    // rotated.
    _textureRect = frame->getRectInPixels();
    _textureRotated = frame->isRotated();
}

void ParticleSystem::setTotalParticles(int count) {
    _definition.maxParticles = std::clamp(count, 0, ParticleDefinition::particleLimit);
    // Lowering the limit drops the particles at the end of the list at once. The emission rate
    // keeps its value.
    if (_particles.size() > static_cast<std::size_t>(_definition.maxParticles)) {
        _particles.resize(static_cast<std::size_t>(_definition.maxParticles));
    }
    _particles.reserve(static_cast<std::size_t>(_definition.maxParticles));
}

// Ends only the emission; living particles go on until their time is up.
void ParticleSystem::stopSystem() {
    _active = false;
    _emitCounter = 0.0f;
}

// Discards living particles and restarts the clock, so a finite duration runs in full again.
void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0.0f;
    _emitCounter = 0.0f;
    _particles.clear();
}

// Gives the birth point in the space particles are kept in. Free fixes it in the world, so
// particles stay behind when the emitter moves; Relative fixes it in the parent's space, so they
// follow the parent but not the emitter; Grouped uses the node's own space, so they move with the
// node.
Vec2 ParticleSystem::emissionOrigin() const {
    const Vec2 anchor = getAnchorPointInPoints();
    switch (_positionType) {
    case PositionType::Free:
        return getNodeToWorldTransform().apply(anchor);
    case PositionType::Relative:
        return getNodeToParentTransform().apply(anchor);
    case PositionType::Grouped:
        break;
    }
    return anchor;
}

void ParticleSystem::emit(const Vec2& origin) {
    const ParticleDefinition& d = _definition;
    Random& random = _random ? *_random : Random::shared();
    Particle p;
    p.timeToLive = std::max(0.0f, d.life + d.lifeVar * plusMinusOne(random));
    // Turns a total change into a speed: a size going from 10 to 30 over 2 s gives a factor of 0.5
    // and a speed of 10. A lifetime of 0 gives speeds of 0 instead of a division by zero, and
    // update removes that particle in the same call.
    const float perSecond = p.timeToLive > 0.0f ? 1.0f / p.timeToLive : 0.0f;
    const Vec2 spread{d.posVar.x * plusMinusOne(random), d.posVar.y * plusMinusOne(random)};

    p.color = varied(d.startColor, d.startColorVar, random);
    const Color4F end = varied(d.endColor, d.endColorVar, random);
    p.colorSpeed = Color4F{(end.r - p.color.r) * perSecond, (end.g - p.color.g) * perSecond,
                           (end.b - p.color.b) * perSecond, (end.a - p.color.a) * perSecond};

    p.size = std::max(0.0f, d.startSize + d.startSizeVar * plusMinusOne(random));
    // A negative end size reuses the start size, variance included, and makes no random draw, so
    // the number of draws per particle depends on the definition.
    const float endSize =
        d.endSize < 0.0f ? p.size : std::max(0.0f, d.endSize + d.endSizeVar * plusMinusOne(random));
    p.sizeSpeed = (endSize - p.size) * perSecond;

    p.rotation = d.startSpin + d.startSpinVar * plusMinusOne(random);
    const float endSpin = d.endSpin + d.endSpinVar * plusMinusOne(random);
    p.rotationSpeed = (endSpin - p.rotation) * perSecond;

    const float angle = (d.angle + d.angleVar * plusMinusOne(random)) * degreesToRadians;
    if (d.mode == Mode::Gravity) {
        const float speed = d.speed + d.speedVar * plusMinusOne(random);
        p.origin = origin;
        // The spread goes into the offset, not the origin, so that radial and tangential
        // acceleration act around the emitter and not around the particle's own starting point.
        p.offset = spread;
        p.velocity = Vec2{std::cos(angle), std::sin(angle)} * speed;
        p.radialAccel = d.radialAccel + d.radialAccelVar * plusMinusOne(random);
        p.tangentialAccel = d.tangentialAccel + d.tangentialAccelVar * plusMinusOne(random);
    } else {
        // Here the spread moves the centre of the circle, because advance recomputes the offset
        // from angle and radius at each step and would lose it.
        p.origin = origin + spread;
        p.angle = angle;
        p.radius = d.startRadius + d.startRadiusVar * plusMinusOne(random);
        const float endRadius = d.endRadius < 0.0f ? p.radius : d.endRadius + d.endRadiusVar * plusMinusOne(random);
        p.radiusSpeed = (endRadius - p.radius) * perSecond;
        p.angularSpeed = (d.rotatePerSecond + d.rotatePerSecondVar * plusMinusOne(random)) * degreesToRadians;
        p.offset = Vec2{std::cos(angle), std::sin(angle)} * p.radius;
    }
    _particles.push_back(p);
}

void ParticleSystem::advance(Particle& p, float dt) const {
    if (_definition.mode == Mode::Gravity) {
        // Radial acceleration pushes away from the emission point, tangential turns around it.
        const Vec2 radial = p.offset.getNormalized();
        // The radial direction turned a quarter counter-clockwise: (1, 0) becomes (0, 1).
        const Vec2 tangential{-radial.y, radial.x};
        const Vec2 acceleration =
            radial * p.radialAccel + tangential * p.tangentialAccel + _definition.gravity;
        // Velocity changes first and the position uses the new value: from rest, an acceleration
        // of -100 over 0.1 s gives a velocity of -10 and a move of -1.
        p.velocity += acceleration * dt;
        p.offset += p.velocity * dt;
    } else {
        p.angle += p.angularSpeed * dt;
        p.radius += p.radiusSpeed * dt;
        p.offset = Vec2{std::cos(p.angle), std::sin(p.angle)} * p.radius;
    }
    p.color.r += p.colorSpeed.r * dt;
    p.color.g += p.colorSpeed.g * dt;
    p.color.b += p.colorSpeed.b * dt;
    p.color.a += p.colorSpeed.a * dt;
    p.size = std::max(0.0f, p.size + p.sizeSpeed * dt);
    p.rotation += p.rotationSpeed * dt;
}

void ParticleSystem::update(float dt) {
    // The negated comparison also rejects NaN, which would otherwise spread into every particle's
    // state.
    if (!(dt >= 0.0f) || !std::isfinite(dt)) {
        return;
    }
    if (_active && _emissionRate > 0.0f) {
        const float interval = 1.0f / _emissionRate;
        // Time spent full is not saved up; otherwise it would come out as a burst once particles
        // expire.
        if (!isFull()) {
            _emitCounter += dt;
        }
        if (_emitCounter >= interval && !isFull()) {
            const Vec2 origin = emissionOrigin();
            // Emits one particle per whole interval and carries the remainder over: at 50 per
            // second, a step of 0.05 s yields two particles and leaves about 0.01 s. They share
            // the origin computed once above.
            while (!isFull() && _emitCounter >= interval) {
                emit(origin);
                _emitCounter -= interval;
            }
        }
    }
    if (_active) {
        // Tested after emitting, so the update that reaches the duration still emits for its time
        // step. With a negative duration, emission goes on until stopSystem is called.
        _elapsed += dt;
        if (_definition.duration >= 0.0f && _elapsed >= _definition.duration) {
            stopSystem();
        }
    }

    for (std::size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0.0f) {
            // Fills the gap with the last particle instead of shifting the rest, which changes the
            // drawing order. The index stays put because the particle moved here has not been aged
            // yet.
            p = _particles.back();
            _particles.pop_back();
            continue;
        }
        advance(p, dt);
        ++i;
    }

    // Requires that emission has stopped as well, since a system that is still active may be empty
    // between two particles.
    if (!_active && _particles.empty() && _autoRemoveOnFinish && getParent()) {
        // Last thing: removal may destroy this node.
        removeFromParent();
    }
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& transform, const Color4B& color) {
    if (_particles.empty() || color.a == 0) {
        return;
    }
    // Particle positions are kept in the space of the position type; map them to the world.
    AffineTransform toWorld = transform;
    if (_positionType == PositionType::Free) {
        toWorld = AffineTransform::identity();
    } else if (_positionType == PositionType::Relative) {
        // The given transform combines parent-to-world with node-to-parent; multiplying by the
        // inverse of the latter leaves parent-to-world.
        toWorld = transform * getNodeToParentTransform().inverted();
    }

    float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
    if (_texture && _textureRect.size.width > 0.0f && _textureRect.size.height > 0.0f) {
        const float tw = float(_texture->getPixelsWide()), th = float(_texture->getPixelsHigh());
        // A rotated frame occupies a region with its sides swapped. An upright size of 32 by 16 at
        // x 64 in a texture 128 wide spans u from 0.5 to 0.75, but when rotated only to 0.625.
        const float regionW = _textureRotated ? _textureRect.size.height : _textureRect.size.width;
        const float regionH = _textureRotated ? _textureRect.size.width : _textureRect.size.height;
        u0 = _textureRect.origin.x / tw;
        u1 = (_textureRect.origin.x + regionW) / tw;
        v0 = _textureRect.origin.y / th;
        v1 = (_textureRect.origin.y + regionH) / th;
    }
    struct UV {
        float u, v;
    };
    // Bottom-left, bottom-right, top-left, top-right; a rotated frame is stored a quarter turn clockwise.
    UV uv[4] = {{u0, v1}, {u1, v1}, {u0, v0}, {u1, v0}};
    if (_textureRotated) {
        uv[0] = {u0, v0};
        uv[1] = {u0, v1};
        uv[2] = {u1, v0};
        uv[3] = {u1, v1};
    }
    // Same corner order as the texture coordinates above, because one index is used for both.
    static const Vec2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    const BlendMode blend = _additive ? BlendMode::Additive : BlendMode::Alpha;
    const float tint[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};

    for (const Particle& p : _particles) {
        if (p.size <= 0.0f) {
            continue;
        }
        const Vec2 centre = toWorld.apply(p.position());
        float degrees = p.rotation;
        if (_directionOriented) {
            // Gravity particles face along their velocity. In radius mode the heading is the
            // counter-clockwise tangent of the circle, a quarter turn ahead of the angle.
            const float heading = _definition.mode == Mode::Gravity
                                      ? std::atan2(p.velocity.y, p.velocity.x)
                                      : p.angle + std::numbers::pi_v<float> * 0.5f;
            degrees -= heading / degreesToRadians; // clockwise degrees, like node rotation
        }
        // Unrotated particles skip the trigonometry. The sign flips because degrees run clockwise
        // while the rotation below is counter-clockwise.
        const float c = degrees == 0.0f ? 1.0f : std::cos(-degrees * degreesToRadians);
        const float s = degrees == 0.0f ? 0.0f : std::sin(-degrees * degreesToRadians);
        const Color4B vertexColor{toByte(p.color.r * tint[0]), toByte(p.color.g * tint[1]),
                                  toByte(p.color.b * tint[2]), toByte(p.color.a * tint[3])};
        Vertex quad[4];
        for (int k = 0; k < 4; ++k) {
            const Vec2 local{corners[k].x * p.size, corners[k].y * p.size};
            const Vec2 turned{local.x * c - local.y * s, local.x * s + local.y * c};
            // The corners go through the node's own transform whatever the position type, so the
            // node's scale and rotation shape the quad even where the centre does not depend on
            // them.
            const Vec2 offset = transform.applyToVector(turned);
            quad[k] = Vertex{centre.x + offset.x, centre.y + offset.y, uv[k].u, uv[k].v, vertexColor};
        }
        renderer.drawQuad(_texture.get(), blend, quad);
    }
}

} // namespace engine
