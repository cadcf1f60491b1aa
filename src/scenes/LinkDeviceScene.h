#pragma once

#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"

#include <memory>
#include <string>

namespace engine {
class EventCustom;
class LabelAtlas;
class Scene;
} // namespace engine

/// Moves the player's account between devices, on an online service that can: the upper half
/// shows this device's link code (asked for as the scene opens, when a player is signed in), the
/// lower half takes the code of another device on a keypad of the codes' own letters and signs
/// in with that device's account. Opened from the settings, where "back" and the back key return.
class LinkDeviceScene : public engine::Layer {
public:
    enum MENU_ITEM_ID { BACK = 0, DELETE_KEY = 1, LINK = 2, FIRST_KEY = 10 };

    /// The letters of a link code: no 0, 1, I or O, which read alike.
    static constexpr const char* codeLetters = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    static constexpr int codeLength = 8;
    /// How long the service may take over a code or a sign-in before it counts as unreachable.
    static constexpr float answerTimeoutSeconds = 15.0f;

    static engine::Scene* createScene();
    static LinkDeviceScene* create();
    bool init() override;
    ~LinkDeviceScene() override;

    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    /// A connection event while a link is under way: its outcome.
    void onConnectionEvent(engine::EventCustom* event);
    /// The code typed so far, as shown: "K7QM-2X__".
    std::string shownEntry() const;

    engine::LabelAtlas* getOwnCodeLabel() const { return ownCode; }
    engine::LabelAtlas* getOwnCodeNote() const { return ownNote; }
    engine::LabelAtlas* getEntryLabel() const { return entryLabel; }
    engine::LabelAtlas* getLinkStatus() const { return linkStatus; }
    const std::string& getEntry() const { return entry; }

private:
    void askForOwnCode();
    void type(char letter);
    void link();
    void finishLink(bool linked);

    engine::LabelAtlas* ownCode = nullptr;
    engine::LabelAtlas* ownNote = nullptr;
    engine::LabelAtlas* entryLabel = nullptr;
    engine::LabelAtlas* linkStatus = nullptr;
    std::string entry;
    bool linking = false;
    /// Cleared when the scene goes: an answer after that finds nobody.
    std::shared_ptr<LinkDeviceScene*> alive;
};
