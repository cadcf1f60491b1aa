#pragma once

// Small services shared by the gameplay objects: bodies, the visible frame, particle effects and
// sound effects, each in one place so that every object builds them the same way.

#include "engine/base/Color3B.h"
#include "engine/base/Vec2.h"
#include "src/game/Movement.h"

#include <cstdint>

namespace engine {
class Node;
class ParticleSystem;
class PhysicsBody;
} // namespace engine

/// A circle body with the game's material, no gravity and collision bitmask 0.
engine::PhysicsBody* makeBody(float radius, bool dynamic, uint32_t category, uint32_t contactTest);

/// The node's physics body, or null when it has none.
engine::PhysicsBody* bodyOf(const engine::Node* node);

/// The node's anchor in scene (world) points.
engine::Vec2 scenePosition(const engine::Node* node);

/// The director's visible size and origin, read now.
movement::Frame visibleFrame();

/// The game's burst of stars: the explosion preset with `particles` particles of `size` points in
/// `color`, fading out; removed when finished.
engine::ParticleSystem* makeExplosion(int particles, float size, const engine::Color3B& color);

/// A particle effect from a definition file of the assets; null (reported by the engine) when the
/// file is missing or malformed.
engine::ParticleSystem* makeParticles(const char* plist);

/// The scheduler's global time scale: 2.0 in a turbo, 0.5 after a hit, 1.0 otherwise.
void setTimeScale(float scale);

/// Plays a sound effect once (no loop, pitch 1, pan 0, gain 1) through the sound module, which
/// stays silent while the player has sounds off.
void playSoundEffect(const char* path);
