#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"

#include <string>

namespace engine {
class Scene;
}

/// The first-run privacy notice. Accepting it records "privacy" for good and starts the practice
/// run; there is no other way out.
class PrivacyScene : public engine::Layer {
public:
    enum MENU_ITEM_ID { ACCEPT = 0 };

    static constexpr float leaveFadeSeconds = 0.5f;

    static engine::Scene* createScene();
    static PrivacyScene* create();
    bool init() override;

    void addButton(const engine::Size& size, const engine::Vec2& position, int id, const std::string& text);
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
};
