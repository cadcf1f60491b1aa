#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"

#include <functional>
#include <string>

namespace engine {
class Event;
class EventCustom;
class LabelAtlas;
class Scene;
namespace ui {
class Panel;
}
} // namespace engine

/// The main menu: play, leaderboard, achievements, sign-in and sign-out, share, and the settings
/// popup (sound, music, cloud autosave, cloud save and load, the privacy page, the consent form).
/// The popups are built on first use and afterwards only hidden and shown.
class MenuLayer : public engine::Layer {
public:
    /// Main-menu items are below 7, popup widgets from 7 on; the touch guard relies on that split.
    enum MENU_ITEM_ID {
        SETTINGS = 0,
        ACHIEVEMENTS = 1,
        LEADERBOARD = 2,
        CONNECTION = 3,
        PLAY = 4,
        SHARE = 6,
        AUTOSAVE = 7,
        SAVE_GAME = 8,
        LOAD_GAME = 9,
        SOUND = 10,
        MUSIC = 11,
        CONSENT = 12,
        PRIVACY_POLICY = 14,
        PRIVACY_CLOSE = 15,
        SETTINGS_CLOSE = 16,
        SIGNOUT_YES = 17,
        SIGNOUT_CANCEL = 18,
        SIGNEDIN_OK = 19,
        LINK_DEVICES = 20,
    };

    static constexpr const char* leaderboard = "leaderboard_high_scores";
    static constexpr const char* noticeFont = "fonts/Roboto/Roboto-Regular.ttf";
    /// How long a sign-in started here waits for the service (as long as the boot's) before it
    /// ends as a failed one: the "connection_error" toast and the label brought back in line.
    static constexpr float signInTimeoutSeconds = 20.0f;
    /// The privacy-policy page: a build setting (PYRELITH_PRIVACY_URL).
    static const char* privacyUrl();
    /// Room around the privacy page's text, of the visible width: a phone's reading margins.
    static constexpr float privacyPageMargin = 0.07f;

    static engine::Scene* createScene();
    /// The menu with its settings popup open: where the consent form hands back to.
    static engine::Scene* createSettingsScene();
    static MenuLayer* create();
    bool init() override;

    /// Replaces the running scene with level selection through a fade of 0.5 s.
    static void startPlay();

    /// Shows the localised `onKey` text on `label` when the bool setting `key` (default true) is
    /// true, else the localised `offKey` text.
    static void updateBoolState(engine::LabelAtlas* label, const std::string& key, const std::string& onKey,
                                const std::string& offKey);
    void updateAutosaveState();

    void showSettingsPopup();
    void hideSettingsPopup();
    void showConfirmPopup();
    void hideConfirmPopup();
    /// The sign-out confirmation's rich text: "are_you_sure", then "signout_resets_progress".
    static std::string signOutMessage();
    void showSignedinPopup();
    void hideSignedinPopup();
    void openPrivacyPopUp();
    void closePrivacyPopUp();

    void addMenuItems();
    /// The menu-item recipe with this layer's touch handler; returns the item's label (or null).
    engine::LabelAtlas* addMenuItem(engine::Node* parent, const engine::Size& size,
                                    const engine::Vec2& position, int id, const std::string& image,
                                    const engine::Vec2& imagePosition, float imageScale,
                                    const std::string& label, float labelScale);

    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onConnectionEvent(engine::EventCustom* event);
    void onKeyReleased(int keyCode, engine::Event* event);

    engine::LabelAtlas* getConnectLabel() const { return connectLabel; }
    engine::LabelAtlas* getAutosaveLabel() const { return autosaveLabel; }
    engine::LabelAtlas* getSoundLabel() const { return soundLabel; }
    engine::LabelAtlas* getMusicLabel() const { return musicLabel; }
    engine::ui::Panel* getSettingsPopup() const { return settingsPopup; }
    engine::ui::Panel* getPrivacyPopUp() const { return privacyPopUp; }
    engine::ui::Panel* getConfirmPopup() const { return confirmPopup; }
    engine::ui::Panel* getSignedinPopup() const { return signedinPopup; }

private:
    bool anyPopupVisible() const;
    void refreshConnectLabel();

    engine::LabelAtlas* connectLabel = nullptr;
    engine::LabelAtlas* autosaveLabel = nullptr;
    engine::LabelAtlas* soundLabel = nullptr;
    engine::LabelAtlas* musicLabel = nullptr;
    engine::ui::Panel* settingsPopup = nullptr;
    engine::ui::Panel* privacyPopUp = nullptr;
    engine::ui::Panel* confirmPopup = nullptr;
    engine::ui::Panel* signedinPopup = nullptr;
};
