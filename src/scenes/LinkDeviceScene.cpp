/*
 * Shows this device's link code and takes another device's code on an on-screen keypad. Key taps
 * arrive in onTouchEvent by tag and edit entry, from which shownEntry makes the displayed text.
 * link sends a complete code and sets linking, which freezes the entry until finishLink runs,
 * called either by a connection event or by the time-out. A successful link asks for the device's
 * own code again through askForOwnCode.
 */
#include "src/scenes/LinkDeviceScene.h"

#include "engine/app/Director.h"
#include "engine/base/Create.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/scene/LabelAtlas.h"
#include "plugins/game_services/GameServices.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/services/PlayServicesListener.h"

#include <cstring>

namespace {

constexpr engine::Vec2 centre{0.5f, 0.5f};
constexpr const char* timeoutKey = "link_answer_timeout";
constexpr int keyColumns = 8;

std::string text(const char* key) {
    return LocalizedStrings::getInstance()->get(key);
}

engine::LabelAtlas* addLabel(engine::Node* parent, const std::string& value, float scale, float y) {
    engine::LabelAtlas* label = SceneRecipes::createBitmapLabel(value);
    if (label) {
        label->setScale(scale);
        label->setAnchorPoint(centre);
        label->setNormalizedPosition({0.5f, y});
        parent->addChild(label, 0);
    }
    return label;
}

} // namespace

engine::Scene* LinkDeviceScene::createScene() {
    return SceneRecipes::sceneWith(create());
}

LinkDeviceScene* LinkDeviceScene::create() {
    return engine::createObject<LinkDeviceScene>();
}

LinkDeviceScene::~LinkDeviceScene() {
    // alive is still null if init gave up before making it, so the destructor has to check.
    if (alive) {
        *alive = nullptr;
    }
}

bool LinkDeviceScene::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    // The shared cell holds a plain pointer to the scene, so a copy of alive keeps the cell in
    // existence but not the scene itself.
    alive = std::make_shared<LinkDeviceScene*>(this);
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    auto onTouch = [this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) { onTouchEvent(sender, type); };

    addLabel(this, text("link_devices_title"), 2.0f, 0.94f);
    addLabel(this, text("link_code_yours"), 1.5f, 0.86f);
    ownCode = addLabel(this, "", 4.0f, 0.80f);
    ownNote = addLabel(this, "", 0.8f, 0.74f);

    addLabel(this, text("link_code_enter"), 1.5f, 0.66f);
    entryLabel = addLabel(this, shownEntry(), 4.0f, 0.60f);
    const engine::Size key{v.width * 0.11f, v.height * 0.055f};
    const int letters = static_cast<int>(std::strlen(codeLetters));
    for (int i = 0; i < letters; ++i) {
        // Columns run from x 0.1 to 0.9 and rows go down by 0.065. The 32 letters fill four rows
        // of eight: i = 8 starts the second row at (0.1, 0.455), and i = 31 ends the last one at
        // (0.9, 0.325).
        const float x = 0.1f + 0.8f * static_cast<float>(i % keyColumns) / (keyColumns - 1);
        const float y = 0.52f - 0.065f * static_cast<float>(i / keyColumns);
        const SceneRecipes::MenuItem item =
            SceneRecipes::addButton(this, key, {x, y}, FIRST_KEY + i, std::string(1, codeLetters[i]), onTouch);
        if (item.label) {
            item.label->setScale(2.0f);
        }
    }
    const engine::Size wide{v.width * 0.4f, v.height * 0.06f};
    SceneRecipes::addButton(this, wide, {0.27f, 0.25f}, DELETE_KEY, text("link_code_delete"), onTouch);
    SceneRecipes::addButton(this, wide, {0.73f, 0.25f}, LINK, text("link_code_link"), onTouch);
    linkStatus = addLabel(this, "", 0.8f, 0.18f);
    // These four labels are written to later without a null check, so the scene is not created
    // without them.
    if (!ownCode || !ownNote || !entryLabel || !linkStatus) {
        return false;
    }
    SceneRecipes::addButton(this, {v.width * 0.7f, v.height * 0.07f}, {0.5f, 0.08f}, BACK, text("back"), onTouch);

    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name : {PlayServicesListener::eventSignedIn, PlayServicesListener::eventConnectionError}) {
        dispatcher->addEventListenerWithSceneGraphPriority(
            engine::EventListenerCustom::create(name, [this](engine::EventCustom* event) { onConnectionEvent(event); }),
            this);
    }
    SceneRecipes::onBackKey(this, [] { Routes::go(Routes::back(Routes::RETURN_TO_SETTINGS)); });
    // Comes after the labels are made, because it writes to ownCode and ownNote at once.
    askForOwnCode();
    return true;
}

void LinkDeviceScene::askForOwnCode() {
    if (!Config::getInstance()->isSignedIn()) {
        ownCode->setString("-");
        ownNote->setString(text("link_code_sign_in_first"));
        return;
    }
    ownCode->setString("...");
    ownNote->setString(text("link_code_waiting"));
    // The answer may come after the scene is gone, so the callback holds the shared cell instead
    // of this and looks in it first.
    plugins::GameServices::requestLinkCode(
        [alive = alive](const std::string& code, const std::string& error) {
            LinkDeviceScene* scene = *alive;
            if (!scene) {
                return;
            }
            // An empty code counts as a failure; the service's own error text is not shown.
            scene->ownCode->setString(code.empty() ? "-" : code);
            scene->ownNote->setString(text(code.empty() ? "link_code_failed" : "link_code_hint"));
        });
}

std::string LinkDeviceScene::shownEntry() const {
    std::string shown;
    for (int i = 0; i < codeLength; ++i) {
        // The dash is added for display and is not part of entry: an empty entry reads
        // "____-____".
        if (i == codeLength / 2) {
            shown += '-';
        }
        shown += i < static_cast<int>(entry.size()) ? entry[static_cast<std::size_t>(i)] : '_';
    }
    return shown;
}

void LinkDeviceScene::type(char letter) {
    // While a link is under way the entry stays as it was sent; beyond eight letters further keys
    // are ignored. An accepted letter also wipes the message of the last attempt.
    if (linking || static_cast<int>(entry.size()) >= codeLength) {
        return;
    }
    entry += letter;
    entryLabel->setString(shownEntry());
    linkStatus->setString("");
}

void LinkDeviceScene::link() {
    if (linking) {
        return;
    }
    if (static_cast<int>(entry.size()) < codeLength) {
        linkStatus->setString(text("link_code_incomplete"));
        return;
    }
    linking = true;
    linkStatus->setString(text("link_code_linking"));
    // linking and the timer are set before the service is called, so that even an immediate answer
    // is accepted and finds a timer to stop.
    scheduleOnce([this](float) { finishLink(false); }, timeoutKey, answerTimeoutSeconds);
    // The code goes out as shown, dash included: the entry K7QM2XAB is sent as "K7QM-2XAB".
    plugins::GameServices::linkWithCode(shownEntry());
}

void LinkDeviceScene::onConnectionEvent(engine::EventCustom* event) {
    // The same events also occur for sign-ins not started here; without a link under way they are
    // ignored.
    if (linking && event) {
        finishLink(event->getEventName() == PlayServicesListener::eventSignedIn);
    }
}

void LinkDeviceScene::finishLink(bool linked) {
    if (!linking) {
        return;
    }
    // The first outcome wins: with linking cleared, a later event or time-out returns at the top.
    // The timer is stopped too, so that it cannot end a following attempt early.
    linking = false;
    unschedule(timeoutKey);
    linkStatus->setString(text(linked ? "link_code_linked" : "link_code_refused"));
    if (linked) {
        // The typed code is dropped on success only; after a refusal it stays, to be corrected
        // with the delete key.
        entry.clear();
        entryLabel->setString(shownEntry());
        // This device plays on the other one's account now: its code is that account's.
        askForOwnCode();
    }
}

void LinkDeviceScene::onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
    auto* widget = dynamic_cast<engine::Node*>(sender);
    if (type != engine::ui::Widget::TouchEventType::Ended || !widget) {
        return;
    }
    const int tag = widget->getTag();
    if (tag == BACK) {
        Routes::go(Routes::back(Routes::RETURN_TO_SETTINGS));
    } else if (tag == DELETE_KEY) {
        if (!linking && !entry.empty()) {
            entry.pop_back();
            entryLabel->setString(shownEntry());
        }
    } else if (tag == LINK) {
        link();
    } else if (tag >= FIRST_KEY && tag < FIRST_KEY + static_cast<int>(std::strlen(codeLetters))) {
        // Reverses the tags given in init: 10 to 41 map to letters 0 to 31. The call needs this->
        // because the parameter type hides the method of that name.
        this->type(codeLetters[tag - FIRST_KEY]);
    }
}
