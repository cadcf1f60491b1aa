/*
 * Builds the start screen and lays the settings, the sign-out question, the signed-in message and
 * the privacy page over it. The three dimmed popups are built when first shown and afterwards
 * hidden and shown again, while the privacy page is made anew for each opening. Taps meet in
 * onTouchEvent, which picks the action by the widget's tag: a route, a service call, a stored
 * setting or a popup. Sign-in and sign-out results arrive as events in onConnectionEvent, which
 * updates the connect label; a timer ends the wait when no result comes.
 */
#include "src/scenes/MenuLayer.h"

#include "engine/base/Create.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/KeyCode.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/app/Backend.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Toast.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/WebView.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/shell/PlatformShell.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/services/PlayServicesListener.h"

#ifndef PYRELITH_PRIVACY_URL
// A build can define its own address; this relative path applies when it does not.
#define PYRELITH_PRIVACY_URL "privacy/index.html"
#endif

namespace {

constexpr engine::Vec2 centre{0.5f, 0.5f};
constexpr float playFadeSeconds = 0.5f;
// Above the title and the notice, which are added at z-order 6.
constexpr int popupZ = 7;
// One above the other popups, because a sign-in can finish while the settings or the sign-out
// question are open.
constexpr int signedinPopupZ = 8;
// Counts among the children of the settings popup, not of the layer.
constexpr int privacyPageZ = 10;
constexpr const char* noticeText = "Pyrelith by Tobrin";
constexpr float noticeSize = 20.0f;

const char* text(const char* key) {
    return LocalizedStrings::getInstance()->get(key);
}

void toast(const char* key) {
    plugins::PlatformShell::showToast(text(key));
}

engine::Settings* settings() {
    return engine::Settings::getInstance();
}

// Flushes with each change, so a switched setting does not wait for some later save.
void setAndFlush(const char* key, bool value) {
    settings()->setBoolForKey(key, value);
    settings()->flush();
}

// Popups are null until first shown, and null counts as not visible.
bool visible(const engine::Node* node) {
    return node && node->isVisible();
}

// Scheduling and cancelling the sign-in timer must use this same key; it also allows a new tap to
// replace the timer of an earlier one.
constexpr const char* signInTimeoutKey = "menu_sign_in_timeout";

// The sign-out text stands a margin inside its 0.4 H frame, clear of the frame's border.
constexpr float signOutTextHeight = 0.36f;

// Makes a centred text of the given size. Adapting to the content is switched off before the size
// is set, so that the text is laid out in this box instead of the box following the text. Returns
// null if the text cannot be created.
engine::ui::RichText* fixedRichText(const std::string& xml, const engine::Size& size) {
    engine::ui::RichText* rich = engine::ui::RichText::createWithXML(xml);
    if (rich) {
        rich->ignoreContentAdaptWithSize(false);
        rich->setContentSize(size);
        rich->setAnchorPoint(centre);
        rich->setNormalizedPosition(centre);
    }
    return rich;
}

} // namespace

const char* MenuLayer::privacyUrl() {
    return PYRELITH_PRIVACY_URL;
}

engine::Scene* MenuLayer::createScene() {
    return SceneRecipes::sceneWith(create());
}

engine::Scene* MenuLayer::createSettingsScene() {
    // The popup is opened before the layer is put into its scene, so the scene starts with the
    // settings already showing.
    MenuLayer* layer = create();
    if (layer) {
        layer->showSettingsPopup();
    }
    return SceneRecipes::sceneWith(layer);
}

MenuLayer* MenuLayer::create() {
    return engine::createObject<MenuLayer>();
}

bool MenuLayer::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    // The items come first because the rest is decoration: the galaxy, the title and the notice
    // are each skipped if they cannot be created, and the menu still works.
    addMenuItems();
    if (engine::ParticleSystem* galaxy = SceneRecipes::createGalaxyBackground()) {
        addChild(galaxy, 0);
    }
    if (engine::Sprite* title = engine::Sprite::createWithSpriteFrameName("title.png")) {
        title->setScale(1.5f);
        title->setNormalizedPosition({0.5f, 0.7f});
        addChild(title, 6);
    }
    if (engine::ui::Text* notice = engine::ui::Text::create(noticeText, noticeFont, noticeSize)) {
        notice->setTextColor(engine::Color3B::white());
        notice->setAnchorPoint(centre);
        notice->setNormalizedPosition({0.5f, 0.02f});
        addChild(notice, 6);
    }

    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    engine::EventListenerKeyboard* keys = engine::EventListenerKeyboard::create();
    // The handler takes a plain int, so the key is cast here and compared with the cast Back key
    // there.
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) {
        onKeyReleased(static_cast<int>(key), event);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, this);
    // One handler serves the three events and tells them apart by name. The sign-in timer relies
    // on this: an outcome that is not listened to here would not stop it.
    for (const char* name : {PlayServicesListener::eventSignedIn, PlayServicesListener::eventSignedOut,
                             PlayServicesListener::eventConnectionError}) {
        dispatcher->addEventListenerWithSceneGraphPriority(
            engine::EventListenerCustom::create(
                name, [this](engine::EventCustom* event) { onConnectionEvent(event); }),
            this);
    }
    return true;
}

engine::LabelAtlas* MenuLayer::addMenuItem(engine::Node* parent, const engine::Size& size,
                                           const engine::Vec2& position, int id, const std::string& image,
                                           const engine::Vec2& imagePosition, float imageScale,
                                           const std::string& label, float labelScale) {
    // Binds the item's touches to this layer's onTouchEvent, which finds the id again as the
    // widget's tag. The returned label can be null, so its users check it.
    return SceneRecipes::addMenuItem(parent, size, position, id, image, imagePosition, imageScale, label,
                                     labelScale,
                                     [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
                                         onTouchEvent(sender, type);
                                     })
        .label;
}

void MenuLayer::addMenuItems() {
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    // The buttons fill the bottom of the screen; the menu's toasts go to the empty sky at the top.
    if (engine::Node* place = engine::Node::create()) {
        place->setName(engine::ui::Toast::placeName);
        place->setPosition(v.width * 0.5f, v.height * 0.9f);
        addChild(place);
    }
    // Sizes follow the visible area: at a height of 1000 an item is 112.2 high, and the play
    // button, 1.4 times that, about 157. The play button's width is 0.7 * 0.4, or 0.28 of the
    // screen.
    const float itemHeight = v.height * 0.1122f;
    addMenuItem(this, {v.width * 0.7f * 0.4f, itemHeight * 1.4f}, {0.5f, 0.5f}, PLAY, "play.png", centre,
                1.4f, "", 1.0f);
    // The label is built with the "connect" text and corrected at once from the sign-in state.
    connectLabel = addMenuItem(this, {v.width * 0.7f, itemHeight}, {0.5f, 0.1f}, CONNECTION,
                               "gpg_badge_white.png", {0.15f, 0.5f}, 0.7f, text("connect"), 1.0f);
    // Needs connectLabel, so it has to follow the item that provides it.
    refreshConnectLabel();
    addMenuItem(this, {v.width * 0.2f, itemHeight}, {0.25f, 0.34f}, LEADERBOARD, "trophy.png", centre, 1.4f,
                "", 1.0f);
    addMenuItem(this, {v.width * 0.2f, itemHeight}, {0.75f, 0.34f}, SETTINGS, "settings.png", centre, 2.0f,
                "", 1.0f);
    addMenuItem(this, {v.width * 0.2f, itemHeight}, {0.25f, 0.22f}, ACHIEVEMENTS,
                "gpg_achievements_white.png", centre, 1.3f, "", 1.0f);
    addMenuItem(this, {v.width * 0.2f, itemHeight}, {0.5f, 0.28f}, SHARE, "share.png", centre, 1.0f, "",
                1.0f);
}

void MenuLayer::refreshConnectLabel() {
    if (connectLabel) {
        // The label names what a tap will do, not the present state: a signed-in player reads
        // "disconnect".
        connectLabel->setString(text(Config::getInstance()->isSignedIn() ? "disconnect" : "connect"));
    }
}

void MenuLayer::startPlay() {
    Routes::go(Routes::make(Routes::installed().levelSelection), playFadeSeconds);
}

void MenuLayer::updateBoolState(engine::LabelAtlas* label, const std::string& key, const std::string& onKey,
                                const std::string& offKey) {
    SceneRecipes::updateBoolState(label, key, onKey, offKey);
}

void MenuLayer::updateAutosaveState() {
    if (autosaveLabel) {
        // A setting that was never stored reads as off. The toggle in onTouchEvent uses the same
        // default; if the two differed, the first tap could seem to do nothing.
        const bool on = settings()->getBoolForKey("autosave_cloud", false);
        autosaveLabel->setString(text(on ? "auto_save_games_on" : "auto_save_games_off"));
    }
}

void MenuLayer::showSettingsPopup() {
    // Built on the first call and kept. If creating the popup fails, the pointer stays null and
    // the next call tries again.
    if (!settingsPopup) {
        settingsPopup = SceneRecipes::createDimmedPopup();
        if (!settingsPopup) {
            return;
        }
        addChild(settingsPopup, popupZ);
        // Over the settings the free room is at the bottom, where the dimmed sign-in button is.
        if (engine::Node* place = engine::Node::create()) {
            place->setName(engine::ui::Toast::placeName);
            // Below the row that links devices, on a service that has one.
            place->setNormalizedPosition({0.5f, plugins::GameServices::hasLinkCodes() ? 0.035f : 0.1f});
            settingsPopup->addChild(place);
        }
        if (engine::LabelAtlas* title = SceneRecipes::createBitmapLabel(text("settings"))) {
            title->setScale(2.0f);
            title->setAnchorPoint(centre);
            title->setNormalizedPosition({0.5f, 0.9f});
            settingsPopup->addChild(title);
        }
        const engine::Size v = engine::Director::getInstance()->getVisibleSize();
        // Rows are 0.08 of the height and stand 0.1 apart, which leaves a gap of 0.02 between
        // neighbours.
        const engine::Size row{v.width * 0.7f, v.height * 0.08f};
        const engine::Vec2 imageAt{0.11f, 0.5f};
        addMenuItem(settingsPopup, {v.width * 0.15f, v.height * 0.084375f}, {0.92f, 0.95f}, SETTINGS_CLOSE,
                    "back.png", centre, 1.0f, "", 1.0f);
        // Labels that the state functions fill in start with their "off" text.
        autosaveLabel = addMenuItem(settingsPopup, row, {0.5f, 0.8f}, AUTOSAVE, SceneRecipes::cloudSavesFrame,
                                    imageAt, 0.7f, text("auto_save_games_off"), 1.0f);
        addMenuItem(settingsPopup, row, {0.5f, 0.7f}, SAVE_GAME, SceneRecipes::cloudSavesFrame, imageAt, 0.7f,
                    text("save_game"), 1.0f);
        addMenuItem(settingsPopup, row, {0.5f, 0.6f}, LOAD_GAME, SceneRecipes::cloudSavesFrame, imageAt, 0.7f,
                    text("load_game"), 1.0f);
        soundLabel = addMenuItem(settingsPopup, row, {0.5f, 0.5f}, SOUND, "sound.png", imageAt, 2.0f,
                                 text("off"), 1.0f);
        musicLabel = addMenuItem(settingsPopup, row, {0.5f, 0.4f}, MUSIC, "music.png", imageAt, 2.0f,
                                 text("off"), 1.0f);
        addMenuItem(settingsPopup, row, {0.5f, 0.3f}, PRIVACY_POLICY, "", centre, 1.0f,
                    text("privacy_policy"), 1.0f);
        addMenuItem(settingsPopup, row, {0.5f, 0.2f}, CONSENT, "", centre, 1.0f, text("consent"), 1.0f);
        // The same question decides where the toasts go above, so the two must stay in step: with
        // this row at 0.1, toasts move down to 0.035.
        if (plugins::GameServices::hasLinkCodes()) {
            addMenuItem(settingsPopup, row, {0.5f, 0.1f}, LINK_DEVICES, "", centre, 1.0f, text("link_devices"),
                        1.0f);
        }
        // Runs after the three labels are assigned, and only while building. From then on each
        // toggle in onTouchEvent refreshes its own label, so reopening the popup needs no refresh.
        updateAutosaveState();
        updateBoolState(soundLabel, "sound", "on", "off");
        updateBoolState(musicLabel, "music", "on", "off");
    }
    settingsPopup->setVisible(true);
}

void MenuLayer::hideSettingsPopup() {
    if (settingsPopup) {
        // Hidden, not removed: the sound, music and autosave labels belong to the popup and are
        // still used through their pointers.
        settingsPopup->setVisible(false);
    }
}

// Asks before signing out. Nothing changes until SIGNOUT_YES; cancel and the back key just hide
// the question.
void MenuLayer::showConfirmPopup() {
    if (!confirmPopup) {
        confirmPopup = SceneRecipes::createDimmedPopup();
        if (!confirmPopup) {
            return;
        }
        addChild(confirmPopup, popupZ);
        const engine::Size v = engine::Director::getInstance()->getVisibleSize();
        // The frame is 0.9 W by 0.4 H and the text box inside it 0.8 W by 0.36 H, which leaves
        // 0.05 W at either side and 0.02 H above and below.
        if (engine::ui::Panel* frame = SceneRecipes::createFramedPanel({v.width * 0.9f, v.height * 0.4f})) {
            frame->setAnchorPoint(centre);
            frame->setNormalizedPosition({0.5f, 0.7f});
            if (engine::ui::RichText* message =
                    fixedRichText(signOutMessage(), {v.width * 0.8f, v.height * signOutTextHeight})) {
                frame->addChild(message);
            }
            confirmPopup->addChild(frame);
        }
        const engine::Size row{v.width * 0.7f, v.height * 0.08f};
        addMenuItem(confirmPopup, row, {0.5f, 0.4f}, SIGNOUT_YES, "", centre, 1.0f, text("yes"), 1.0f);
        addMenuItem(confirmPopup, row, {0.5f, 0.3f}, SIGNOUT_CANCEL, "", centre, 1.0f, text("cancel"), 1.0f);
    }
    confirmPopup->setVisible(true);
}

std::string MenuLayer::signOutMessage() {
    // The question, then in words what a sign-out does to the progress on this device.
    return std::string(text("are_you_sure")) + "<br/><br/>" + text("signout_resets_progress");
}

void MenuLayer::hideConfirmPopup() {
    if (confirmPopup) {
        confirmPopup->setVisible(false);
    }
}

// Opened by the signed-in event, not by a tap, so it can appear over whatever the menu is showing.
// While it is up the menu's own items do not respond.
void MenuLayer::showSignedinPopup() {
    if (!signedinPopup) {
        signedinPopup = SceneRecipes::createDimmedPopup();
        if (!signedinPopup) {
            return;
        }
        addChild(signedinPopup, signedinPopupZ);
        const engine::Size v = engine::Director::getInstance()->getVisibleSize();
        if (engine::ui::RichText* message =
                fixedRichText(text("signedin_message"), {v.width * 0.9f, v.height * 0.4f})) {
            message->setHorizontalAlignment(engine::ui::RichText::HAlign::Center);
            signedinPopup->addChild(message);
        }
        addMenuItem(signedinPopup, {v.width * 0.7f, v.height * 0.08f}, {0.5f, 0.25f}, SIGNEDIN_OK, "", centre,
                    1.0f, text("ok"), 1.0f);
    }
    signedinPopup->setVisible(true);
}

void MenuLayer::hideSignedinPopup() {
    if (signedinPopup) {
        signedinPopup->setVisible(false);
    }
}

void MenuLayer::openPrivacyPopUp() {
    // The page lives inside the settings popup, the only place it is opened from.
    showSettingsPopup();
    // Showing the settings can fail, and the page then has no parent to go into.
    if (!settingsPopup) {
        return;
    }
    // Drops a page left from before, so that there is one at most, and leaves the pointer null
    // should the creation below fail.
    closePrivacyPopUp();
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    privacyPopUp = engine::ui::Panel::create();
    if (!privacyPopUp) {
        return;
    }
    privacyPopUp->setContentSize(v);
    privacyPopUp->setBackgroundColor(engine::Color3B::black());
    // Fully opaque and as large as the screen, so the settings rows beneath cannot be seen.
    privacyPopUp->setBackgroundColorOpacity(255);
    privacyPopUp->setAnchorPoint(centre);
    privacyPopUp->setNormalizedPosition(centre);

    // Anchored at the top edge, the page covers the height from 0.15 to 1.0. The close button,
    // anchored at its bottom edge, takes 0.05 to 0.13, so the two do not overlap.
    if (engine::ui::WebView* page = engine::ui::WebView::create({v.width, v.height * 0.85f})) {
        page->setAnchorPoint({0.5f, 1.0f});
        page->setNormalizedPosition({0.5f, 1.0f});
        page->setPageMargin(v.width * privacyPageMargin);
        page->loadURL(privacyUrl());
        privacyPopUp->addChild(page);
    }

    const engine::Size buttonSize{v.width * 0.7f, v.height * 0.08f};
    if (engine::ui::Panel* close = engine::ui::Panel::create()) {
        close->setContentSize(buttonSize);
        close->setAnchorPoint({0.5f, 0.0f});
        close->setNormalizedPosition({0.5f, 0.05f});
        // Brings the tap to closePrivacyPopUp by way of the common switch in onTouchEvent.
        close->setTag(PRIVACY_CLOSE);
        close->setTouchEnabled(true);
        close->addTouchEventListener([this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            onTouchEvent(sender, type);
        });
        if (engine::ui::Scale9Sprite* frame = engine::ui::Scale9Sprite::create(SceneRecipes::panelFrame)) {
            frame->setContentSize(buttonSize);
            frame->setNormalizedPosition(centre);
            close->addChild(frame);
        }
        if (engine::LabelAtlas* label = SceneRecipes::createBitmapLabel(text("close"))) {
            label->setNormalizedPosition(centre);
            close->addChild(label);
        }
        privacyPopUp->addChild(close);
    }
    // Above the settings' own items (z-order 5), which would otherwise show through the page.
    settingsPopup->addChild(privacyPopUp, privacyPageZ);
}

void MenuLayer::closePrivacyPopUp() {
    if (privacyPopUp) {
        // Taken out of the tree instead of hidden, so the web view goes with it. The pointer is
        // cleared at once, because it must not be used after the removal.
        privacyPopUp->removeFromParent();
        privacyPopUp = nullptr;
    }
}

bool MenuLayer::anyPopupVisible() const {
    // The privacy page needs no test of its own: it is a child of the settings popup, which is
    // visible while the page is open.
    return visible(settingsPopup) || visible(confirmPopup) || visible(signedinPopup);
}

void MenuLayer::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* widget = dynamic_cast<engine::Node*>(sender);
    // Acts when the touch ends on the widget; the begin, move and cancel phases are ignored, so
    // one tap triggers one action.
    if (type != engine::ui::Widget::TouchEventType::Ended || !widget) {
        return;
    }
    const int tag = widget->getTag();
    // The dimmed popups let touches through to the menu beneath; its items stay dead meanwhile.
    if (tag < AUTOSAVE && anyPopupVisible()) {
        // Ids below AUTOSAVE count as the menu's own. An item added to a popup needs an id from
        // AUTOSAVE upwards, or it would be dead whenever its popup is showing.
        return;
    }
    Config* config = Config::getInstance();
    // Read once for this tap. The cases that need an account show a toast when there is none, and
    // do nothing else.
    const bool signedIn = config->isSignedIn();
    switch (tag) {
    case SETTINGS:
        showSettingsPopup();
        break;
    case ACHIEVEMENTS:
        if (signedIn) {
            plugins::GameServices::showAchievements();
        } else {
            toast("you_are_not_connected_please_signin_to_gp");
        }
        break;
    case LEADERBOARD:
        if (signedIn) {
            plugins::GameServices::showLeaderboard(leaderboard);
        } else {
            toast("you_are_not_connected_please_signin_to_gp");
        }
        break;
    case CONNECTION:
        if (signedIn) {
            // Signed in, the same button leads to the sign-out question instead of signing out
            // directly.
            showConfirmPopup();
        } else if (plugins::PlatformShell::isOnline()) {
            // Records the wish to be signed in before the outcome is known; a failed attempt does
            // not take it back, SIGNOUT_YES does.
            setAndFlush("autologin", true);
            toast("connecting");
            // A service that never answers ends the wait as a failed sign-in would.
            unschedule(signInTimeoutKey);
            // Started before signIn, so that an answer arriving during that call finds the timer
            // and stops it. A second tap starts the wait afresh.
            scheduleOnce(
                [this](float) {
                    // Running out of time only informs the player. The request is not cancelled,
                    // and a sign-in event that comes later is still handled in full.
                    toast("connection_error");
                    refreshConnectLabel();
                },
                signInTimeoutKey, signInTimeoutSeconds);
            plugins::GameServices::signIn(true);
        } else {
            toast("you_are_offline");
        }
        break;
    case PLAY:
        startPlay();
        break;
    case SHARE:
        plugins::PlatformShell::share(text("share_subject"), text("share_msg"), text("share"));
        break;
    case AUTOSAVE:
        if (signedIn) {
            setAndFlush("autosave_cloud", !settings()->getBoolForKey("autosave_cloud", false));
            updateAutosaveState();
        } else {
            toast("you_are_not_connected_please_signin_to_gp");
        }
        break;
    case SAVE_GAME:
        if (signedIn) {
            // The mark goes as the player asks for the save, before the cloud scene opens.
            config->unsavedToCloud = false;
            // Both cloud scenes hand back to the settings they were opened from.
            Routes::go(Routes::make(Routes::installed().saveGame, Routes::RETURN_TO_SETTINGS));
        } else {
            toast("you_are_not_connected_please_signin_to_gp");
        }
        break;
    case LOAD_GAME:
        if (signedIn) {
            Routes::go(Routes::make(Routes::installed().loadGame));
        } else {
            toast("you_are_not_connected_please_signin_to_gp");
        }
        break;
    case SOUND:
        // Sound and music count as on until stored otherwise, so the very first tap switches them
        // off; autosave starts from the opposite default.
        setAndFlush("sound", !settings()->getBoolForKey("sound", true));
        updateBoolState(soundLabel, "sound", "on", "off");
        break;
    case MUSIC:
        setAndFlush("music", !settings()->getBoolForKey("music", true));
        updateBoolState(musicLabel, "music", "on", "off");
        break;
    case LINK_DEVICES:
        Routes::go(Routes::make(Routes::installed().linkDevices));
        break;
    case CONSENT:
        // The form hands back to the settings it was opened from.
        Routes::go(Routes::make(Routes::installed().consent, Routes::RETURN_TO_SETTINGS));
        break;
    case PRIVACY_POLICY:
        if (plugins::PlatformShell::isOnline()) {
            openPrivacyPopUp();
        } else {
            toast("you_are_offline");
        }
        break;
    case PRIVACY_CLOSE:
        closePrivacyPopUp();
        break;
    case SETTINGS_CLOSE:
        hideSettingsPopup();
        break;
    case SIGNOUT_YES:
        // The question disappears and the automatic sign-in is switched off before the sign-out
        // itself, whose event then sets the label in onConnectionEvent.
        hideConfirmPopup();
        setAndFlush("autologin", false);
        // Done on the device at once, the label by its event: a service that never answers
        // leaves nothing half signed out.
        PlayServicesListener::getInstance()->signOut();
        break;
    case SIGNOUT_CANCEL:
        hideConfirmPopup();
        break;
    case SIGNEDIN_OK:
        hideSignedinPopup();
        break;
    default:
        break;
    }
}

void MenuLayer::onConnectionEvent(engine::EventCustom* event) {
    if (!event) {
        return;
    }
    const std::string& name = event->getEventName();
    if (name == PlayServicesListener::eventSignedIn || name == PlayServicesListener::eventSignedOut ||
        name == PlayServicesListener::eventConnectionError) {
        // Any of the three outcomes ends the wait; otherwise the timer would later report a
        // connection error for a sign-in that has been answered.
        unschedule(signInTimeoutKey);
    }
    if (name == PlayServicesListener::eventSignedIn) {
        if (connectLabel) {
            // Taken from the event itself, so the label does not depend on Config having been
            // updated before the event was sent.
            connectLabel->setString(text("disconnect"));
        }
        showSignedinPopup();
    } else if (name == PlayServicesListener::eventSignedOut) {
        if (connectLabel) {
            connectLabel->setString(text("connect"));
        }
    } else if (name == PlayServicesListener::eventConnectionError) {
        toast("connection_error");
        // An error does not say whether a player is still signed in, so here the label follows
        // Config.
        refreshConnectLabel();
    }
}

void MenuLayer::onKeyReleased(int keyCode, engine::Event*) {
    if (keyCode != static_cast<int>(engine::KeyCode::Back)) {
        return;
    }
    // One press closes one thing, the topmost first. The privacy page has to be tested before the
    // settings: both are visible while it is open, and in the other order the key would hide the
    // settings with the page still in them.
    if (visible(signedinPopup)) {
        hideSignedinPopup();
    } else if (visible(privacyPopUp)) {
        // The page closes only by its own button.
    } else if (visible(settingsPopup)) {
        hideSettingsPopup();
    } else if (visible(confirmPopup)) {
        hideConfirmPopup();
    } else if (engine::Backend* backend = engine::Director::getInstance()->getBackend();
               !backend || backend->canQuit()) {
        // Reached when nothing lies over the menu. A missing backend is treated as one that can
        // quit.
        engine::Director::getInstance()->end();
    }
    // In a browser there is nothing to quit to: back on the menu itself does nothing.
}
