/*
 * Builds a small panel around a message, adds it to the running scene and leaves it to remove
 * itself through an action sequence. No pointer to the toast is kept here: it is found again by
 * its node name, so showing, replacing and reading it all go through the running scene. The text
 * is measured, and wrapped if needed, before the panel is sized around it.
 */
#include "engine/ui/Toast.h"

#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeOut.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/Sequence.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Stage.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

#include <algorithm>
#include <climits>

namespace engine::ui {

namespace {
constexpr float padding = 16.0f;
} // namespace

Panel* Toast::current() {
    Scene* scene = Stage::getDefault()->getRunningScene();
    // The cast gives nullptr both when no node has the name and when the node that has it is not a
    // Panel.
    return scene ? dynamic_cast<Panel*>(scene->getChildByName(nodeName)) : nullptr;
}

std::string Toast::currentText() {
    Panel* toast = current();
    if (!toast) {
        return {};
    }
    for (Node* child : toast->getChildren()) {
        if (auto* text = dynamic_cast<Text*>(child)) {
            return text->getString();
        }
    }
    return {};
}

namespace {
/// The last visible node named `name` under `node` in drawing order: a popup drawn over the scene
/// names a place of its own that wins over the scene's.
Node* findPlace(Node* node, const std::string& name) {
    // Overwritten by each later match instead of returned at the first, so the last one drawn
    // wins. A place nested inside another place beats the outer one, and a hidden node rules out
    // its whole subtree.
    Node* place = nullptr;
    for (Node* child : node->getChildren()) {
        if (!child->isVisible()) {
            continue;
        }
        if (child->getName() == name) {
            place = child;
        }
        if (Node* inner = findPlace(child, name)) {
            place = inner;
        }
    }
    return place;
}
} // namespace

bool Toast::show(const std::string& message) {
    Stage* stage = Stage::getDefault();
    Scene* scene = stage->getRunningScene();
    if (!scene || message.empty()) {
        return false;
    }
    if (Panel* old = current()) {
        old->removeFromParent();
    }
    const Size visible = stage->getVisibleSize();
    const Vec2 origin = stage->getVisibleOrigin();
    Text* text = Text::create(message, TextMeasure::defaultFontFile, fontSize);
    Panel* toast = Panel::create();
    if (!text || !toast) {
        return false;
    }
    text->setTextHorizontalAlignment(Text::HAlign::Center);
    // With a visible area of 540 × 960 at origin (0, 0) the toast is centred on (270, 144) and may
    // be 459 wide.
    Vec2 at{origin.x + visible.width * 0.5f, origin.y + visible.height * 0.15f};
    float room = visible.width * 0.85f;
    if (Node* place = findPlace(scene, placeName)) {
        // Centred on the place; a place with a width also keeps the toast inside it.
        const Size size = place->getContentSize();
        at = place->convertToWorldSpace(Vec2{size.width * 0.5f, size.height * 0.5f});
        if (size.width > 0.0f) {
            // Measured between two converted points, so scaling of the place or its ancestors
            // counts: a 200-wide place drawn at scale 2 gives 400.
            const float wide = place->convertToWorldSpace(Vec2{size.width, 0.0f}).x -
                               place->convertToWorldSpace(Vec2{0.0f, 0.0f}).x;
            room = std::min(room, wide);
        }
    }
    // A place 20 wide would leave 20 - 32 = -12 for the text; the floor keeps the wrap width
    // positive.
    const float maxWidth = std::max(1.0f, room - 2 * padding);
    if (text->getContentSize().width > maxWidth) {
        text->setTextAreaSize(Size(maxWidth, 0.0f));
    }
    // Read only after the wrap, which changes both width and height; the panel is sized from this
    // value.
    const Size textSize = text->getContentSize();
    toast->setContentSize(Size(std::max(textSize.width, 1.0f) + 2 * padding, textSize.height + 2 * padding));
    toast->setBackgroundColor(Color3B{30, 30, 30});
    toast->setBackgroundColorOpacity(220);
    // The fade runs on the panel alone; cascading makes the text fade with it.
    toast->setCascadeOpacityEnabled(true);
    toast->setAnchorPoint({0.5f, 0.5f});
    toast->setPosition(at);
    text->setAnchorPoint({0.5f, 0.5f});
    text->setPosition(toast->getContentSize().width * 0.5f, toast->getContentSize().height * 0.5f);
    toast->addChild(text);
    toast->setName(nodeName);
    scene->addChild(toast, INT_MAX);
    toast->runAction(Sequence::create(DelayTime::create(shownSeconds), FadeOut::create(fadeSeconds),
                                      RemoveSelf::create()));
    return true;
}

} // namespace engine::ui
