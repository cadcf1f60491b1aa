/*
 * Declares a colour tween that keeps its end colour from init and reads its start colour from the
 * node on each start.
 */
#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/base/Color3B.h"

namespace engine {

/// Changes the node's colour to a value.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, const Color3B& color);
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b) {
        return create(duration, Color3B{r, g, b});
    }
    TintTo() = default;
    bool init(float duration, const Color3B& color);
    TintTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Color3B _to;
    // Set by startWithTarget, so it means nothing before the action starts.
    Color3B _from;
};

} // namespace engine
