#pragma once

#include "engine/scene/Node.h"

namespace engine {

/// A full-screen container: the size of the design area, bottom-left corner at its position.
class Layer : public Node {
public:
    Layer();
    static Layer* create();
    bool init() override;
};

} // namespace engine
