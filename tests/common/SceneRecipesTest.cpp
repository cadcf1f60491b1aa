/*
 * Checks the node trees, positions and touch behaviour of the widgets that SceneRecipes builds.
 * Each test starts with sprite frames and texts loaded and a running scene that holds one empty
 * layer; the recipes add their nodes to that layer or return them for the test to attach or
 * inspect. Simulated touches reach a recording handler, which notes each phase and, for a
 * completed touch, the tag of the sender. Expected coordinates follow from a window of 540 by 960
 * points.
 */
#include "src/common/SceneRecipes.h"

#include "engine/particles/ParticleSystem.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Scale9Sprite.h"
#include "src/data/LocalizedStrings.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Vec2;
using Type = engine::ui::Widget::TouchEventType;

// googletest builds a new fixture for each test, so both recording lists start out empty, and the
// harness member exists before SetUp touches the engine.
class SceneRecipesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
        // null scene or layer.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist"));
        LocalizedStrings::getInstance()->reload();
        scene = engine::Scene::create();
        layer = engine::Layer::create();
        scene->addChild(layer);
        harness.run(scene);
        harness.stepFrames(1);
    }
    /// What a scene's onTouchEvent sees; it acts only on Ended.
    engine::ui::Widget::TouchCallback handler() {
        return [this](engine::Ref* sender, Type type) {
            phases.push_back(type);
            if (type == Type::Ended) {
                // The tag is the number given to addMenuItem or addButton, which lets a test see
                // which item acted.
                acted.push_back(static_cast<engine::Node*>(sender)->getTag());
            }
        };
    }

    testsupport::EngineHarness harness;
    engine::Scene* scene = nullptr;
    engine::Layer* layer = nullptr;
    std::vector<Type> phases;
    std::vector<int> acted;
};

// An empty image name and an empty caption create no nodes, which leaves the frame as the panel's
// only child and the label null.
TEST_F(SceneRecipesTest, BareMenuItemIsOnlyTheFrameAndStillReportsTouches) {
    auto item = SceneRecipes::addMenuItem(layer, {200, 100}, {0.5f, 0.5f}, 4, "", {0.5f, 0.5f}, 1.0f, "",
                                          1.0f, handler());
    ASSERT_NE(item.panel, nullptr);
    EXPECT_EQ(item.label, nullptr);
    ASSERT_EQ(item.panel->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<engine::ui::Scale9Sprite*>(item.panel->getChildren()[0]), nullptr);
    EXPECT_EQ(item.panel->getLocalZOrder(), SceneRecipes::menuItemZ);
    EXPECT_EQ(item.panel->getTag(), 4);
    EXPECT_EQ(item.frame->getContentSize().width, 200.0f);
    // (270, 480) is 0.5 of 540 by 960, the point where the item was placed.
    harness.tap({270, 480});
    EXPECT_EQ(acted, std::vector<int>{4});
}

TEST_F(SceneRecipesTest, TouchEndingOutsideTheItemDoesNothing) {
    SceneRecipes::addMenuItem(layer, {200, 100}, {0.5f, 0.5f}, 2, "trophy.png", {0.5f, 0.5f}, 1.4f, "GO",
                              1.0f, handler());
    harness.touchBegan({270, 480});
    harness.touchMoved({270, 700});
    // The finger lifts 220 points above the item's position, well beyond its height of 100, so the
    // last phase is Canceled and no tag is recorded.
    harness.touchEnded({270, 700});
    EXPECT_EQ(phases, (std::vector<Type>{Type::Began, Type::Moved, Type::Canceled}));
    EXPECT_TRUE(acted.empty());
}

TEST_F(SceneRecipesTest, MenuItemPlacesImageAndLabel) {
    auto item = SceneRecipes::addMenuItem(layer, {378, 107.7f}, {0.5f, 0.1f}, 3, "gpg_badge_white.png",
                                          {0.15f, 0.5f}, 0.7f, "connect", 1.0f, handler());
    ASSERT_NE(item.label, nullptr);
    EXPECT_EQ(item.label->getString(), "connect");
    EXPECT_EQ(item.label->getParent(), item.panel);
    EXPECT_EQ(item.label->getColor(), engine::Color3B::white());
    engine::Sprite* image = nullptr;
    // The image is looked up by type among the panel's children.
    for (engine::Node* child : item.panel->getChildren()) {
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) {
            image = sprite;
        }
    }
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->getScale(), 0.7f);
    // The image position is a fraction of the panel, 0.15 of 378 = 56.7, while the panel's own is
    // a fraction of the window, 0.1 of 960 = 96.
    EXPECT_NEAR(image->getPosition().x, 0.15f * 378, 0.01f);
    EXPECT_NEAR(item.panel->getPosition().y, 96.0f, 0.01f);
}

// Unlike a menu item, whose label is a child of the panel, a button hangs its label on the frame.
// The tap at y 192 is 0.2 of 960.
TEST_F(SceneRecipesTest, ButtonLabelLivesOnTheFrame) {
    auto item = SceneRecipes::addButton(layer, {378, 76.8f}, {0.5f, 0.2f}, 0, "ok", handler());
    ASSERT_NE(item.label, nullptr);
    EXPECT_EQ(item.label->getParent(), item.frame);
    EXPECT_EQ(item.panel->getLocalZOrder(), 0);
    harness.tap({270, 192});
    EXPECT_EQ(acted, std::vector<int>{0});
}

TEST_F(SceneRecipesTest, DimmedPopupLetsTheItemsBeneathBeTouched) {
    SceneRecipes::addMenuItem(layer, {200, 100}, {0.5f, 0.5f}, 4, "", {0.5f, 0.5f}, 1.0f, "", 1.0f,
                              handler());
    engine::ui::Panel* popup = SceneRecipes::createDimmedPopup();
    // The popup covers the full width and is added after the item, yet with touch disabled it lets
    // the tap through to tag 4.
    layer->addChild(popup, 7);
    EXPECT_EQ(popup->getContentSize().width, 540.0f);
    EXPECT_EQ(popup->getBackgroundColorOpacity(), 230);
    EXPECT_FALSE(popup->isTouchEnabled());
    harness.tap({270, 480});
    EXPECT_EQ(acted, std::vector<int>{4});
}

TEST_F(SceneRecipesTest, BitmapLabelUsesTheTenBySixteenFontMap) {
    engine::LabelAtlas* label = SceneRecipes::createBitmapLabel("SCORE 42");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->getTexture(), nullptr);
    EXPECT_EQ(label->getTexture()->getPath().find("fontmap2.png") != std::string::npos, true);
    // "SCORE 42" has 8 characters including the space, each in a cell 10 wide and 16 high.
    EXPECT_FLOAT_EQ(label->getContentSize().width, 8 * 10.0f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 16.0f);
}

TEST_F(SceneRecipesTest, BoolStateShowsOnForAKeyNeverWritten) {
    const std::string on = LocalizedStrings::getInstance()->get("on");
    const std::string off = LocalizedStrings::getInstance()->get("off");
    // The label starts out empty, so an empty "on" text would pass the first check even if nothing
    // had been updated; equal texts would hide the switch to "off".
    ASSERT_FALSE(on.empty());
    ASSERT_NE(on, off);
    engine::LabelAtlas* label = SceneRecipes::createBitmapLabel("");
    // The first update relies on "sound" having no stored value yet: a missing key must count as
    // true.
    SceneRecipes::updateBoolState(label, "sound", "on", "off");
    EXPECT_EQ(label->getString(), on);
    engine::Settings::getInstance()->setBoolForKey("sound", false);
    SceneRecipes::updateBoolState(label, "sound", "on", "off");
    EXPECT_EQ(label->getString(), off);
}

TEST_F(SceneRecipesTest, GalaxyStartsFullOfStarsAboveTheWindow) {
    engine::ParticleSystem* galaxy = SceneRecipes::createGalaxyBackground();
    ASSERT_NE(galaxy, nullptr);
    // A centre of 270 with a spread of 270 covers x from 0 to 540, and y 970 with no spread puts
    // the emitter 10 points above the top edge.
    EXPECT_FLOAT_EQ(galaxy->getPositionX(), 270.0f);
    EXPECT_FLOAT_EQ(galaxy->getPositionY(), 970.0f);
    EXPECT_FLOAT_EQ(galaxy->getPosVar().x, 270.0f);
    EXPECT_FLOAT_EQ(galaxy->getPosVar().y, 0.0f);
    EXPECT_FALSE(galaxy->isBlendAdditive());
    EXPECT_EQ(galaxy->getParent(), nullptr);
    // Two seconds of warm-up: stars have been emitted and have drifted down from the top.
    ASSERT_GT(galaxy->getParticleCount(), 10u);
    // Starts above any real position, so the first particle replaces it; the count check before
    // guarantees there is one. The limit of 900 lies 70 points below the emitter.
    float lowest = 1e9f;
    for (const auto& p : galaxy->getParticles()) {
        lowest = std::min(lowest, p.position().y);
    }
    EXPECT_LT(lowest, 900.0f);
}

} // namespace
