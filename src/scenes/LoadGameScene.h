#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"

#include <string>

namespace engine {
class EventCustom;
class LabelAtlas;
class Scene;
} // namespace engine

/// Asks for the cloud saved game "GameSave" and waits with a blinking cloud; the services bridge
/// puts the downloaded progress in place. Then the outcome and an "ok" button back to the menu.
/// Without an answer within answerTimeoutSeconds the scene shows the failure. The back key leaves
/// as "ok" does, answered or not (a later answer still reaches the bridge).
class LoadGameScene : public engine::Layer {
public:
    enum MENU_ITEM_ID { OK = 0 };

    static constexpr const char* savedGameName = "GameSave";
    /// Tag of the cloud icon.
    static constexpr int iconTag = 1;
    static constexpr float answerTimeoutSeconds = 15.0f;

    static engine::Scene* createScene();
    static LoadGameScene* create();
    bool init() override;

    void onGameLoad(engine::EventCustom* event);
    void addButton(const engine::Size& size, const engine::Vec2& position, int id, const std::string& text);
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    /// The outcome text and the "ok" button; the time-out shows a failure.
    void showOutcome(bool loaded);
    /// Back to the menu, what "ok" and the back key do.
    void leave();

    engine::LabelAtlas* getStatusLabel() const { return statusLabel; }

private:
    engine::LabelAtlas* statusLabel = nullptr;
    bool left = false;
};
