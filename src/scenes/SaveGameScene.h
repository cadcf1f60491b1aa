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

/// Uploads the progress bytes as the cloud saved game "GameSave" and waits for the answer with a
/// blinking cloud; then shows the outcome and an "ok" button that leads to the return target.
/// Without an answer within answerTimeoutSeconds the scene shows the failure. The back key leaves
/// as "ok" does, answered or not. A save that times out or is left unanswered marks the progress
/// unsaved to the cloud again.
///
/// The automatic save (the one that returns to level selection) uploads nothing while the cloud
/// copy has not been loaded since a sign-out reset this device's progress: it says that the cloud
/// save was kept, how to load or replace it, and offers "ok".
class SaveGameScene : public engine::Layer {
public:
    enum RETURN_SCENE_ID { RETURN_TO_MENU = 0, RETURN_TO_LEVELS = 1, RETURN_TO_SETTINGS = 2 };
    enum MENU_ITEM_ID { OK = 0 };

    static constexpr const char* savedGameName = "GameSave";
    /// Tag of the cloud icon.
    static constexpr int iconTag = 1;
    static constexpr float leaveFadeSeconds = 0.5f;
    static constexpr float answerTimeoutSeconds = 15.0f;
    /// Node name of the explanation shown when the cloud copy is kept.
    static constexpr const char* keptMessageName = "cloud_save_kept_message";

    static engine::Scene* createScene(RETURN_SCENE_ID returnTo);
    static SaveGameScene* create(RETURN_SCENE_ID returnTo);
    using engine::Layer::init;
    virtual bool init(RETURN_SCENE_ID returnTo);

    void onGameSave(engine::EventCustom* event);
    void addButton(const engine::Size& size, const engine::Vec2& position, int id, const std::string& text);
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    /// The outcome text and the "ok" button; the time-out shows a failure.
    void showOutcome(bool saved);
    void showCloudCopyKept();
    /// To the return target, what "ok" and the back key do.
    void leave();

    engine::LabelAtlas* getStatusLabel() const { return statusLabel; }
    RETURN_SCENE_ID getReturnTo() const { return returnTo; }

private:
    engine::LabelAtlas* statusLabel = nullptr;
    RETURN_SCENE_ID returnTo = RETURN_TO_MENU;
    bool answered = false;
    bool left = false;
};
