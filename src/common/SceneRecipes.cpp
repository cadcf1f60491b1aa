/*
 * Assembles the labels, menu items, popups, backgrounds and scenes that the screens share out of
 * engine nodes. The functions keep no state between calls: they work from their arguments and the
 * class constants, and some read singletons such as the director and the settings. addMenuItem and
 * addButton both go through buildMenuItem and then attach the finished panel to a parent;
 * showAvailable can later recolour that panel's children. A piece that cannot be made comes back
 * as null, or as a null member of MenuItem, so callers must check before use.
 */
#include "src/common/SceneRecipes.h"

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/app/Director.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/Toast.h"
#include "src/data/LocalizedStrings.h"

engine::LabelAtlas* SceneRecipes::createBitmapLabel(const std::string& text) {
    // Cells are counted from `firstGlyph`, so 'A' (65) is drawn from cell 65 - 32 = 33.
    engine::LabelAtlas* label =
        engine::LabelAtlas::create(text, fontMap, glyphWidth, glyphHeight, firstGlyph);
    if (label) {
        label->setColor(engine::Color3B::white());
    }
    return label;
}

// Without a panel the returned item has all three members null. A missing frame, picture or label
// does not stop the build: the panel still takes touches, so check each member before using it.
SceneRecipes::MenuItem SceneRecipes::buildMenuItem(const engine::Size& size, const engine::Vec2& position,
                                                   int id, const std::string& image,
                                                   const engine::Vec2& imagePosition, float imageScale,
                                                   const std::string& label, float labelScale,
                                                   const engine::ui::Widget::TouchCallback& onTouch) {
    MenuItem item;
    item.panel = engine::ui::Panel::create();
    if (!item.panel) {
        return item;
    }
    item.panel->setContentSize(size);
    item.panel->setAnchorPoint({0.5f, 0.5f});
    item.panel->setNormalizedPosition(position);
    item.panel->setTag(id);
    item.panel->setTouchEnabled(true);
    item.panel->addTouchEventListener(onTouch);

    item.frame = engine::ui::Scale9Sprite::create(panelFrame);
    if (item.frame) {
        item.frame->setContentSize(size);
        item.frame->setNormalizedPosition({0.5f, 0.5f});
        item.panel->addChild(item.frame);
    }
    if (!image.empty()) {
        if (engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(image)) {
            sprite->setAnchorPoint({0.5f, 0.5f});
            sprite->setNormalizedPosition(imagePosition);
            sprite->setScale(imageScale);
            item.panel->addChild(sprite);
        }
    }
    if (!label.empty()) {
        item.label = createBitmapLabel(label);
        if (item.label) {
            item.label->setScale(labelScale);
            item.label->setNormalizedPosition({0.5f, 0.5f});
            item.panel->addChild(item.label);
        }
    }
    return item;
}

SceneRecipes::MenuItem SceneRecipes::addMenuItem(engine::Node* parent, const engine::Size& size,
                                                 const engine::Vec2& position, int id,
                                                 const std::string& image, const engine::Vec2& imagePosition,
                                                 float imageScale, const std::string& label, float labelScale,
                                                 const engine::ui::Widget::TouchCallback& onTouch) {
    MenuItem item =
        buildMenuItem(size, position, id, image, imagePosition, imageScale, label, labelScale, onTouch);
    // With a null `parent` the item is still returned, its panel attached to nothing.
    if (item.panel && parent) {
        parent->addChild(item.panel, menuItemZ);
    }
    return item;
}

SceneRecipes::MenuItem SceneRecipes::addButton(engine::Node* layer, const engine::Size& size,
                                               const engine::Vec2& position, int id, const std::string& text,
                                               const engine::ui::Widget::TouchCallback& onTouch) {
    // The empty label keeps buildMenuItem from adding the text to the panel, because here the text
    // belongs under the frame.
    MenuItem item = buildMenuItem(size, position, id, "", {0.5f, 0.5f}, 1.0f, "", 1.0f, onTouch);
    if (!item.panel) {
        return item;
    }
    item.label = createBitmapLabel(text);
    if (item.label) {
        item.label->setNormalizedPosition({0.5f, 0.5f});
        // The frame has the panel's size, so the centre is the same spot under either parent and
        // the text still shows when the frame could not be made. Under the frame, the label is not
        // a direct child of the panel, so showAvailable does not set its colour itself.
        if (item.frame) {
            item.frame->addChild(item.label);
        } else {
            item.panel->addChild(item.label);
        }
    }
    if (layer) {
        layer->addChild(item.panel, 0);
    }
    return item;
}

engine::Node* SceneRecipes::addToastPlace(engine::Node* parent, const engine::Vec2& position,
                                          const engine::Size& size) {
    if (!parent) {
        return nullptr;
    }
    engine::Node* place = engine::Node::create();
    if (place) {
        place->setName(engine::ui::Toast::placeName);
        place->setContentSize(size);
        place->setAnchorPoint({0.5f, 0.5f});
        place->setNormalizedPosition(position);
        parent->addChild(place);
    }
    return place;
}

void SceneRecipes::showAvailable(engine::Node* itemPanel, bool available) {
    if (!itemPanel) {
        return;
    }
    // Only direct children are visited, and their type picks the grey: 60 for a nine-slice frame,
    // 150 for anything else. Usable writes 255, plain white, so a tint given to a child elsewhere
    // is lost in either state.
    for (engine::Node* child : itemPanel->getChildren()) {
        const uint8_t grey = !available ? (dynamic_cast<engine::ui::Scale9Sprite*>(child) ? unavailableFrameGrey
                                                                                           : unavailableContentGrey)
                                        : 255;
        child->setColor({grey, grey, grey});
    }
}

engine::ui::Panel* SceneRecipes::createDimmedPopup() {
    engine::ui::Panel* popup = engine::ui::Panel::create();
    if (!popup) {
        return nullptr;
    }
    // The size is read once, here; a popup kept across a change of the visible size has to be
    // resized by its owner.
    popup->setContentSize(engine::Director::getInstance()->getVisibleSize());
    popup->setBackgroundColor(engine::Color3B::black());
    popup->setBackgroundColorOpacity(popupOpacity);
    popup->setAnchorPoint({0.5f, 0.5f});
    popup->setNormalizedPosition({0.5f, 0.5f});
    return popup;
}

// The frame is the panel's own background rather than a child node as in buildMenuItem. Anchor and
// position are left to the caller.
engine::ui::Panel* SceneRecipes::createFramedPanel(const engine::Size& size) {
    engine::ui::Panel* panel = engine::ui::Panel::create();
    if (!panel) {
        return nullptr;
    }
    panel->setContentSize(size);
    panel->setBackgroundImage(panelFrame);
    return panel;
}

engine::ParticleSystem* SceneRecipes::createGalaxyBackground() {
    engine::ParticleSystem* galaxy = engine::ParticleSystem::create(galaxyDefinition);
    if (!galaxy) {
        return nullptr;
    }
    // If the frame is not found, the system keeps the look its definition gave it.
    if (engine::SpriteFrame* frame =
            engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(galaxyFrame)) {
        galaxy->setSpriteFrame(frame);
    }
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    // The emitter sits just above the top edge and spreads over the full width: in a 480 x 320
    // window it is at (240, 330) with a variance of 240, so stars start at x from 0 to 480.
    galaxy->setPosition(window.width * 0.5f, window.height + 10.0f);
    galaxy->setPosVar({window.width * 0.5f, 0.0f});
    galaxy->setBlendAdditive(false);
    // Runs 100 x 0.02 = 2 seconds of simulation at once. It must come after the position and
    // variance are set, since the particles born in these steps start from them.
    for (int i = 0; i < galaxyWarmUpSteps; ++i) {
        galaxy->update(galaxyWarmUpStep);
    }
    return galaxy;
}

void SceneRecipes::updateBoolState(engine::LabelAtlas* label, const std::string& key, const std::string& onKey,
                                   const std::string& offKey) {
    if (!label) {
        return;
    }
    // The setting is only read, so a toggle must store the new value before calling this. A key
    // never stored counts as true and shows the `onKey` text.
    const bool on = engine::Settings::getInstance()->getBoolForKey(key, true);
    label->setString(LocalizedStrings::getInstance()->get(on ? onKey.c_str() : offKey.c_str()));
}

void SceneRecipes::onBackKey(engine::Node* owner, std::function<void()> action) {
    auto* keys = engine::EventListenerKeyboard::create();
    if (!owner || !keys) {
        return;
    }
    // The listener takes over `action`, so whatever it captures must stay valid for as long as the
    // listener can fire. An empty `action` is skipped, since calling an empty std::function
    // throws.
    keys->onKeyReleased = [action = std::move(action)](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Back && action) {
            action();
        }
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, owner);
}

engine::Scene* SceneRecipes::sceneWith(engine::Node* content) {
    if (!content) {
        return nullptr;
    }
    // Created only once `content` is known to exist, so a failed layer never leaves an empty scene
    // behind.
    engine::Scene* scene = engine::Scene::create();
    if (scene) {
        scene->addChild(content);
    }
    return scene;
}

engine::Scene* SceneRecipes::sceneWithWorld(engine::Node* content) {
    if (!content) {
        return nullptr;
    }
    engine::Scene* scene = engine::Scene::create();
    if (!scene) {
        return nullptr;
    }
    // The world is attached before `content` is added, so the content joins a scene that already
    // has its physics. Zero gravity leaves bodies to move by their own velocities and forces. If
    // no world can be attached, the scene is still returned, without physics.
    if (engine::PhysicsWorld* world = engine::PhysicsWorld::attachTo(scene)) {
        world->setGravity({0.0f, 0.0f});
    }
    scene->addChild(content);
    return scene;
}
