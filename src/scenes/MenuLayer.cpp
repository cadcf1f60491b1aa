#include "src/scenes/MenuLayer.h"

#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "src/data/LocalizedStrings.h"

void MenuLayer::updateBoolState(engine::LabelAtlas* label, const std::string& key, const std::string& onKey,
                                const std::string& offKey) {
    if (!label) {
        return;
    }
    const bool on = engine::Settings::getInstance()->getBoolForKey(key, true);
    label->setString(LocalizedStrings::getInstance()->get(on ? onKey.c_str() : offKey.c_str()));
}
