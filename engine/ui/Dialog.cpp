/*
 * Shows a box with a title, text and one or two buttons over the running scene, and reports the
 * answer through a callback. show is ask without a confirm text, and ask replaces a dialog of the
 * same name before adding the new one. init lays out the box and routes the buttons and the Back
 * key to confirm or close. Those two share _closed, so at most one callback runs, once, after the
 * dialog has left its parent.
 */
#include "engine/ui/Dialog.h"

#include "engine/base/Create.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Stage.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

#include <algorithm>
#include <climits>
#include <new>

namespace engine::ui {

namespace {
constexpr float padding = 24.0f;
constexpr float gap = 16.0f;
// Under the toasts, over everything else.
constexpr int dialogZ = INT_MAX - 1;

// A button's look at rest and under the finger; its label stays white either way. A plain button is
// light on a dark box, so a pressed one lights up rather than darkening, which would read as
// disabled; a framed one shades its frame as the app's own framed buttons do.
void pressLit(Panel* button) {
    // Called for every touch event, so the look follows the highlight state both ways. It tints
    // the frame or changes the fill, depending on which one dressButton managed to set.
    const bool down = button->isHighlighted();
    if (button->getBackgroundImage()) {
        button->setBackgroundImageColor(down ? Dialog::pressedFrameTint : Color3B::white());
        return;
    }
    button->setBackgroundColor(down ? Dialog::pressedButtonFill : Dialog::buttonFill);
}

// The button's background: the look's frame, else the plain fill.
void dressButton(Panel* button, const Size& size, const std::string& frame) {
    button->setContentSize(size);
    // A frame that fails to load falls back to the fill, so the button stays visible.
    if (frame.empty() || !button->setBackgroundImage(frame)) {
        button->setBackgroundColor(Dialog::buttonFill);
    }
}
} // namespace

Dialog* Dialog::find(const std::string& name) {
    Scene* scene = Stage::getDefault()->getRunningScene();
    // The cast yields nullptr for a child of that name that is not a dialog, so ask leaves such a
    // child in place.
    return scene ? dynamic_cast<Dialog*>(scene->getChildByName(name)) : nullptr;
}

Dialog* Dialog::show(const std::string& name, const std::string& title, const std::vector<std::string>& lines,
                     const std::string& buttonText, std::function<void()> onClose) {
    // The single button takes the decline role, so onClose runs for the button and for Back alike.
    return ask(name, title, lines, "", buttonText, {}, std::move(onClose));
}

Dialog* Dialog::ask(const std::string& name, const std::string& title, const std::vector<std::string>& lines,
                    const std::string& confirmText, const std::string& declineText,
                    std::function<void()> onConfirm, std::function<void()> onDecline, const Look& look) {
    Scene* scene = Stage::getDefault()->getRunningScene();
    if (!scene) {
        return nullptr;
    }
    if (Dialog* old = find(name)) {
        // The old dialog is only detached: ask calls neither close nor confirm on it, so replacing
        // a dialog does not count as an answer.
        old->removeFromParent();
    }
    // The decline pair goes first because init takes the button that is there in both forms before
    // the optional confirm one.
    Dialog* dialog = createObject<Dialog>(title, lines, declineText, std::move(onDecline), confirmText,
                                          std::move(onConfirm), look);
    if (!dialog) {
        return nullptr;
    }
    dialog->setName(name);
    scene->addChild(dialog, dialogZ);
    return dialog;
}

Dialog::Dialog() = default;

bool Dialog::init(const std::string& title, const std::vector<std::string>& lines,
                  const std::string& buttonText, std::function<void()> onClose, const std::string& confirmText,
                  std::function<void()> onConfirm, const Look& look) {
    if (!Panel::init()) {
        return false;
    }
    _title = title;
    _lines = lines;
    _onClose = std::move(onClose);
    _onConfirm = std::move(onConfirm);
    Stage* stage = Stage::getDefault();
    const Size visible = stage->getVisibleSize();
    setContentSize(visible);
    setPosition(stage->getVisibleOrigin());
    setBackgroundColor(Color3B::black());
    setBackgroundColorOpacity(200);
    // Touches anywhere stop here, so nothing behind the dialog reacts.
    setTouchEnabled(true);

    // A visible width of 640 gives a box of 544 and a text width of 544 - 48 = 496.
    const float boxWidth = visible.width * 0.85f;
    const float textWidth = boxWidth - 2 * padding;
    std::string body;
    for (const std::string& line : lines) {
        // The break depends on the body so far, not on the line's position: "a", "", "b" keeps its
        // blank line, while an empty first line vanishes.
        body += (body.empty() ? "" : "\n") + line;
    }
    Text* titleText = Text::create(title, TextMeasure::defaultFontFile, titleSize);
    Text* bodyText = Text::create(body, TextMeasure::defaultFontFile, bodySize);
    Text* buttonLabel = Text::create(buttonText, TextMeasure::defaultFontFile, bodySize);
    Panel* box = Panel::create();
    _button = Panel::create();
    if (!titleText || !bodyText || !buttonLabel || !box || !_button) {
        return false;
    }
    // The text widths are set before the box height is summed below, since that sum reads the
    // texts' content heights.
    titleText->setTextAreaSize({textWidth, 0});
    titleText->setTextHorizontalAlignment(Text::HAlign::Center);
    bodyText->setTextAreaSize({textWidth, 0});
    bodyText->setTextHorizontalAlignment(Text::HAlign::Center);
    Text* confirmLabel = nullptr;
    if (!confirmText.empty()) {
        confirmLabel = Text::create(confirmText, TextMeasure::defaultFontFile, bodySize);
        _confirmButton = Panel::create();
        if (!confirmLabel || !_confirmButton) {
            return false;
        }
    }
    float labelWidth = buttonLabel->getContentSize().width;
    if (confirmLabel) {
        // Both answers look alike: one width for the two.
        labelWidth = std::max(labelWidth, confirmLabel->getContentSize().width);
    }
    // A label 100 wide needs 148 and gets the minimum of 160; one 200 wide gets 248. Half the
    // padding is left above and below the label.
    const Size buttonSize{std::max(160.0f, labelWidth + 2 * padding), buttonLabel->getContentSize().height + padding};
    // With a title 40 high, a body of 60 and buttons of 54, this is 24 + 40 + 16 + 60 + 16 + 54 +
    // 24 = 234.
    const float boxHeight = padding + titleText->getContentSize().height + gap +
                            bodyText->getContentSize().height + gap + buttonSize.height + padding;

    box->setContentSize({boxWidth, boxHeight});
    if (look.boxFrame.empty() || !box->setBackgroundImage(look.boxFrame)) {
        box->setBackgroundColor(Color3B{40, 40, 48});
    }
    box->setAnchorPoint({0.5f, 0.5f});
    box->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    addChild(box);

    // Runs down from the top of the box, and the texts hang from their top left corners. In a box
    // 234 high the title starts at 210 and, being 40 high, puts the body at 154.
    float y = boxHeight - padding;
    titleText->setAnchorPoint({0.0f, 1.0f});
    titleText->setPosition(padding, y);
    box->addChild(titleText);
    y -= titleText->getContentSize().height + gap;
    bodyText->setAnchorPoint({0.0f, 1.0f});
    bodyText->setPosition(padding, y);
    box->addChild(bodyText);

    dressButton(_button, buttonSize, look.buttonFrame);
    _button->setAnchorPoint({0.5f, 0.0f});
    // A lone button is centred; two sit at 0.28 and 0.72 of the width, equally far from the
    // middle.
    _button->setPosition(boxWidth * (_confirmButton ? 0.28f : 0.5f), padding);
    if (_confirmButton) {
        dressButton(_confirmButton, buttonSize, look.buttonFrame);
        _confirmButton->setAnchorPoint({0.5f, 0.0f});
        _confirmButton->setPosition(boxWidth * 0.72f, padding);
        _confirmButton->setTouchEnabled(true);
        // pressLit draws the pressed state instead of the panel's own look.
        _confirmButton->setPressedLookEnabled(false);
        _confirmButton->addTouchEventListener([this](Ref*, TouchEventType type) {
            pressLit(_confirmButton);
            if (type == TouchEventType::Ended) {
                confirm();
            }
        });
        confirmLabel->setAnchorPoint({0.5f, 0.5f});
        confirmLabel->setPosition(buttonSize.width * 0.5f, buttonSize.height * 0.5f);
        _confirmButton->addChild(confirmLabel);
        box->addChild(_confirmButton);
    }
    _button->setTouchEnabled(true);
    _button->setPressedLookEnabled(false);
    _button->addTouchEventListener([this](Ref*, TouchEventType type) {
        pressLit(_button);
        if (type == TouchEventType::Ended) {
            // Must stay last: close lets go of its own reference on return, so the dialog may be
            // gone by then.
            close();
        }
    });
    buttonLabel->setAnchorPoint({0.5f, 0.5f});
    buttonLabel->setPosition(buttonSize.width * 0.5f, buttonSize.height * 0.5f);
    _button->addChild(buttonLabel);
    box->addChild(_button);

    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    if (keys) {
        // The press is swallowed but does not close. Closing on it would leave the matching
        // release to whatever listens behind the dialog.
        keys->onKeyPressed = [](KeyCode key, Event* event) {
            if (key == KeyCode::Back) {
                event->stopPropagation();
            }
        };
        keys->onKeyReleased = [this](KeyCode key, Event* event) {
            if (key == KeyCode::Back) {
                event->stopPropagation();
                // Back counts as declining, even when there is a confirm button.
                close();
            }
        };
        stage->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    }
    return true;
}

void Dialog::close() {
    // A second tap, or Back after a button, ends here without another callback.
    if (_closed) {
        return;
    }
    _closed = true;
    // Leaving the parent may drop the last other reference, and this one keeps the dialog alive
    // until the callback has returned.
    RefPtr<Dialog> keep(this);
    // Taken out of the member so that it runs from a local, and the unused answer is cleared along
    // with what it captured.
    std::function<void()> onClose = std::move(_onClose);
    _onConfirm = nullptr;
    // Detached before the callback, so a callback that opens a dialog of the same name does not
    // find this one still in the scene.
    removeFromParent();
    if (onClose) {
        onClose();
    }
}

void Dialog::confirm() {
    if (_closed) {
        return;
    }
    // With one button there is nothing to confirm, so this closes and runs onClose. The check
    // comes before _closed is set, or close would return at once.
    if (!_confirmButton) {
        close();
        return;
    }
    _closed = true;
    // Same order as in close: hold a reference, take the callback, drop the other one, detach,
    // then call.
    RefPtr<Dialog> keep(this);
    std::function<void()> onConfirm = std::move(_onConfirm);
    _onClose = nullptr;
    removeFromParent();
    if (onConfirm) {
        onConfirm();
    }
}

} // namespace engine::ui
