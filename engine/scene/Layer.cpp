/*
 * Sets up a stage-sized layer placed by its bottom-left corner, while rotation and scale still
 * turn about its middle.
 */
#include "engine/scene/Layer.h"

#include "engine/base/Create.h"
#include "engine/scene/Stage.h"

namespace engine {

Layer::Layer() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(anchorMiddle);
}

Layer* Layer::create() {
    return createObject<Layer>();
}

bool Layer::init() {
    if (!Node::init()) {
        return false;
    }
    setContentSize(getStage()->getWinSize());
    return true;
}

} // namespace engine
