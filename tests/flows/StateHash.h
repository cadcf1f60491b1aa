#pragma once

// A fingerprint of everything a run has become: every node of a graph, the game's counters and
// the shared random generator. Two runs with the same hash ended in the same state.

#include "engine/base/Random.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/scene/Node.h"
#include "src/game/GameScene.h"

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>

namespace statehash {

/// 64-bit FNV-1a.
class Hash {
public:
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            value = (value ^ p[i]) * 1099511628211ull;
        }
    }
    void add(int64_t v) { bytes(&v, sizeof v); }
    void add(float v) { add(static_cast<int64_t>(std::bit_cast<uint32_t>(v))); }
    void add(const std::string& s) {
        add(static_cast<int64_t>(s.size()));
        bytes(s.data(), s.size());
    }
    uint64_t value = 14695981039346656037ull;
};

/// Each node in draw order (tag, name, z-order, position, rotation, scales, opacity, colour,
/// visibility, size, running actions, its body's velocity and masks), then the game's counters
/// and the generator's whole state.
inline uint64_t of(engine::Node* root, const GameScene* game) {
    Hash hash;
    if (root) {
        root->walkInDrawOrder([&hash](engine::Node* node) {
            hash.add(static_cast<int64_t>(node->getTag()));
            hash.add(node->getName());
            hash.add(static_cast<int64_t>(node->getLocalZOrder()));
            for (const float v : {node->getPositionX(), node->getPositionY(), node->getRotation(),
                                  node->getScaleX(), node->getScaleY(), node->getContentSize().width,
                                  node->getContentSize().height}) {
                hash.add(v);
            }
            const engine::Color3B& color = node->getColor();
            hash.add(static_cast<int64_t>(node->getOpacity()) << 24 | color.r << 16 | color.g << 8 | color.b);
            hash.add(static_cast<int64_t>(node->isVisible()));
            hash.add(static_cast<int64_t>(node->getNumberOfRunningActions()));
            if (const auto* body = dynamic_cast<const engine::PhysicsBody*>(node->getPhysicsBody())) {
                hash.add(body->getVelocity().x);
                hash.add(body->getVelocity().y);
                hash.add(static_cast<int64_t>(body->getCategoryBitmask()));
                hash.add(static_cast<int64_t>(body->getContactTestBitmask()));
            }
        });
    }
    if (game) {
        for (const int v : {game->score, game->lives, game->starsCollected, game->turboCount, game->comboCount,
                            game->current_action}) {
            hash.add(static_cast<int64_t>(v));
        }
    }
    std::ostringstream generator;
    generator << engine::Random::shared().generator();
    hash.add(generator.str());
    return hash.value;
}

} // namespace statehash
