#pragma once

#include "engine/scene/Layer.h"

#include <string>

namespace engine {
class LabelAtlas;
}

/// The main menu. For now it carries the on/off label helper that the settings popup and the
/// game's pause menu share.
class MenuLayer : public engine::Layer {
public:
    /// Shows the localised `onKey` text on `label` when the bool setting `key` (default true) is
    /// true, else the localised `offKey` text.
    static void updateBoolState(engine::LabelAtlas* label, const std::string& key, const std::string& onKey,
                                const std::string& offKey);
};
