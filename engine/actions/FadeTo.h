/*
 * Moves a node's opacity to a fixed end value, which FadeIn and FadeOut set to 255 and 0.
 */
#pragma once

#include "engine/actions/ActionInterval.h"

#include <cstdint>

namespace engine {

/// Changes the node's opacity to a value.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo() = default;
    bool init(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    uint8_t _to = 255;
    // Replaced at each start by the node's opacity at that moment.
    uint8_t _from = 255;
};

} // namespace engine
