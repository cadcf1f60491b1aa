/*
 * Checks which widget hears a touch, which events it gets and how it looks meanwhile. Simulated
 * touches go into a running scene, and panels made by the fixture append their name and event type
 * to one shared list, which the tests compare. A touch belongs to the widget it began on, so later
 * moves and the lift are reported there even when the finger is elsewhere. A list reused for
 * several touches has to be cleared in between.
 */
#include "engine/ui/Widget.h"
#include "engine/ui/Panel.h"
#include "engine/ui/ScrollView.h"

#include "engine/scene/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Vec2;
using engine::ui::Panel;
using engine::ui::Widget;
using Type = Widget::TouchEventType;

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = engine::Scene::create();
        harness.run(scene);
        harness.stepFrames(1);
    }
    /// A touch-enabled 100 x 100 panel centred at `centre`, recording what it hears under `name`.
    Panel* button(engine::Node* parent, const Vec2& centre, const std::string& name, int z = 0) {
        Panel* panel = Panel::create();
        panel->setContentSize({100, 100});
        panel->setAnchorPoint({0.5f, 0.5f});
        panel->setPosition(centre);
        panel->setTouchEnabled(true);
        panel->addTouchEventListener([this, name](engine::Ref*, Type type) {
            heard.push_back({name, type});
        });
        parent->addChild(panel, z);
        return panel;
    }

    testsupport::EngineHarness harness;
    engine::Scene* scene = nullptr;
    std::vector<std::pair<std::string, Type>> heard;
};

TEST_F(WidgetTest, EndedOnlyWhenLiftedInside) {
    struct Case {
        const char* what;
        Vec2 start, move, end;
        std::vector<Type> expected;
    };
    // Only the place of the lift decides between Ended and Canceled; a trip outside on the way
    // does not matter, and Moved is reported even out there. A touch that began outside gives
    // nothing, although it ends on the panel.
    const Case cases[] = {
        {"tap inside", {200, 200}, {205, 205}, {205, 205}, {Type::Began, Type::Moved, Type::Ended}},
        {"leaves and comes back",
         {200, 200},
         {400, 400},
         {210, 190},
         {Type::Began, Type::Moved, Type::Ended}},
        {"lifted outside", {200, 200}, {300, 200}, {300, 200}, {Type::Began, Type::Moved, Type::Canceled}},
        {"starts outside", {400, 400}, {200, 200}, {200, 200}, {}},
    };
    button(scene, {200, 200}, "a");
    for (const Case& c : cases) {
        heard.clear();
        harness.touchBegan(c.start);
        harness.touchMoved(c.move);
        harness.touchEnded(c.end);
        std::vector<Type> types;
        for (const auto& h : heard) {
            types.push_back(h.second);
        }
        EXPECT_EQ(types, c.expected) << c.what;
    }
}

TEST_F(WidgetTest, AControlLooksPressedOnlyWhileTheFingerIsDownOnIt) {
    Panel* a = button(scene, {200, 200}, "a");
    a->setColor(engine::Color3B{200, 100, 50});
    engine::Node* label = engine::Node::create();
    a->addChild(label);
    // The pressed look scales each channel by 170 / 255 in whole numbers: 200, 100, 50 become 133,
    // 66, 33.
    const engine::Color3B normal{200, 100, 50}, pressed{200 * 170 / 255, 100 * 170 / 255, 50 * 170 / 255};
    struct Step {
        const char* what;
        int phase; // 0 down, 1 move, 2 up
        Vec2 at;
        bool looksPressed;
    };
    const Step steps[] = {
        {"down", 0, {200, 200}, true},     {"moves inside", 1, {220, 210}, true},
        {"leaves", 1, {400, 400}, false},  {"comes back", 1, {210, 190}, true},
        {"lifts inside", 2, {210, 190}, false}, {"down again", 0, {200, 200}, true},
        {"lifts outside", 2, {400, 200}, false},
    };
    for (const Step& step : steps) {
        if (step.phase == 0) {
            harness.touchBegan(step.at);
        } else if (step.phase == 1) {
            harness.touchMoved(step.at);
        } else {
            harness.touchEnded(step.at);
        }
        EXPECT_EQ(a->looksPressed(), step.looksPressed) << step.what;
        EXPECT_EQ(a->getColor(), step.looksPressed ? pressed : normal) << step.what;
        // Its children are drawn darker with it.
        EXPECT_EQ(label->getDisplayedColor(), step.looksPressed ? pressed : engine::Color3B::white()) << step.what;
    }
    // The press has to switch cascading on to darken the children, so it must also restore the
    // earlier setting afterwards.
    EXPECT_FALSE(a->isCascadeColorEnabled()) << "the cascading it had is back";

    // A colour the callback sets when the finger lifts stays.
    a->addTouchEventListener([a](engine::Ref*, Type type) {
        if (type == Type::Ended) {
            a->setColor(engine::Color3B{10, 20, 30});
        }
    });
    harness.tap({200, 200});
    EXPECT_EQ(a->getColor(), (engine::Color3B{10, 20, 30}));

    // Touch-enabled but answering nothing (a modal backdrop), or with the look off: no change.
    Panel* backdrop = Panel::create();
    backdrop->setContentSize({100, 100});
    backdrop->setPosition({400, 600});
    backdrop->setTouchEnabled(true);
    scene->addChild(backdrop);
    Panel* plain = button(scene, {100, 800}, "plain");
    plain->setPressedLookEnabled(false);
    for (Panel* p : {backdrop, plain}) {
        // The backdrop keeps its default anchor while button() centres its panels, so the middle
        // is converted from local points instead of taken from the position.
        const Vec2 at = p->convertToWorldSpace({50, 50});
        harness.touchBegan(at);
        EXPECT_FALSE(p->looksPressed());
        EXPECT_EQ(p->getColor(), engine::Color3B::white());
        harness.touchEnded(at);
    }
}

TEST_F(WidgetTest, HiddenAncestorOrDisabledWidgetTakesNoTouch) {
    engine::Node* parent = engine::Node::create();
    scene->addChild(parent);
    Panel* a = button(parent, {200, 200}, "a");
    // Only the parent is hidden; the panel's own flags are untouched, so the hit test has to look
    // at its ancestors.
    parent->setVisible(false);
    harness.tap({200, 200});
    EXPECT_TRUE(heard.empty());

    parent->setVisible(true);
    a->setTouchEnabled(false);
    harness.tap({200, 200});
    EXPECT_TRUE(heard.empty());

    a->setTouchEnabled(true);
    harness.tap({200, 200});
    // A tap without movement is two events, Began and Ended.
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(WidgetTest, FrontWidgetSwallowsButAPanelWithoutTouchesLetsThrough) {
    button(scene, {200, 200}, "back", 0);
    button(scene, {230, 230}, "front", 1);
    // The panels overlap from 180 to 250, so this point lies on both; the one with the higher z
    // gets the touch and the other hears nothing.
    harness.tap({215, 215});
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, "front");
    EXPECT_EQ(heard[1].first, "front");

    // A full-screen dimmed panel in front that takes no touches.
    heard.clear();
    Panel* dim = Panel::create();
    dim->setContentSize({540, 960});
    dim->setBackgroundColor(engine::Color3B::black());
    dim->setBackgroundColorOpacity(230);
    scene->addChild(dim, 10);
    // (160, 160) is on the back panel only, since the front one starts at 180. The dimmed panel
    // covers it but never enabled touches.
    harness.tap({160, 160});
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, "back");
}

TEST_F(WidgetTest, ChildOutsideAClippingViewTakesNoTouch) {
    auto* view = engine::ui::ScrollView::create({200, 200});
    view->setPosition(0, 0);
    scene->addChild(view);
    button(view->getContainer(), {100, 100}, "inside");
    // This button spans y = 250 to 350, entirely above the 200-point view that clips it, so it
    // cannot be seen and must not react.
    button(view->getContainer(), {100, 300}, "outside");
    harness.tap({100, 300});
    EXPECT_TRUE(heard.empty());
    harness.tap({100, 100});
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, "inside");
}

TEST_F(WidgetTest, CallbackMayRemoveItsOwnWidget) {
    Panel* a = button(scene, {200, 200}, "a");
    // Setting a listener replaces the one from button(); if both ran, the tap would leave four
    // entries instead of two.
    a->addTouchEventListener([&](engine::Ref* sender, Type type) {
        heard.push_back({"a", type});
        if (type == Type::Ended) {
            // The widget leaves the scene while its own event is still being delivered, so the
            // dispatcher must not rely on the scene to keep it alive.
            static_cast<engine::Node*>(sender)->removeFromParent();
        }
    });
    harness.tap({200, 200});
    harness.stepFrames(2);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // The removed widget must not hear a later touch at its old place.
    harness.tap({200, 200});
    EXPECT_EQ(heard.size(), 2u);
}

} // namespace
