#pragma once

#include "engine/scene/Layer.h"

#include <string>

namespace engine {
class LabelAtlas;
class Scene;
} // namespace engine

/// Stands in for a scene the app does not have yet: a black layer that shows the missing
/// scene's name in the bitmap font, so a run that reaches it says plainly where it stopped.
class InterimScene : public engine::Layer {
public:
    /// A scene holding one InterimScene titled `target`.
    static engine::Scene* createScene(const std::string& target);
    static InterimScene* create(const std::string& target);

    using engine::Layer::init;
    bool init(const std::string& target);
    const std::string& getTarget() const { return target; }
    engine::LabelAtlas* getTitle() const { return title; }

private:
    std::string target;
    engine::LabelAtlas* title = nullptr;
};
