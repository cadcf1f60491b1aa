/*
 * Shows a shrinking number once a second and announces the end with an event. init() starts the
 * timer itself, so a new node needs no further call; tick() does the counting and stops the timer
 * at the end.
 */
#include "src/game/Countdown.h"

#include "engine/actions/FadeIn.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Spawn.h"
#include "engine/base/Create.h"
#include "engine/events/EventDispatcher.h"
#include "engine/app/Director.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scheduler/Scheduler.h"
#include "src/common/SceneRecipes.h"

#include <string>

namespace {
constexpr const char* tickKey = "tick";
}

Countdown* Countdown::create() {
    return engine::createObject<Countdown>();
}

bool Countdown::init() {
    if (!engine::Node::init()) {
        return false;
    }
    setTag(tagCountdown);
    remaining = startValue;
    countLabel = SceneRecipes::createBitmapLabel("");
    if (countLabel) {
        countLabel->setScale(3.0f);
        countLabel->setVisible(false);
        countLabel->setAnchorPoint({0.5f, 0.5f});
        countLabel->setNormalizedPosition({0.5f, 0.7f});
        addChild(countLabel);
    }
    startTick();
    return true;
}

void Countdown::tick(float) {
    // Testing before counting down keeps "0" up for a full second: the tenth tick turns 1 into 0,
    // the eleventh stops.
    if (remaining < 1) {
        stopTick();
        engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("EventCountdown");
        return;
    }
    remaining -= 1;
    // The count goes on without a label, so the event still comes.
    if (!countLabel) {
        return;
    }
    countLabel->setVisible(true);
    countLabel->setOpacity(0);
    countLabel->setScale(6.0f);
    countLabel->setString(std::to_string(remaining));
    countLabel->runAction(
        engine::Spawn::create(engine::FadeIn::create(0.2f), engine::ScaleTo::create(0.5f, 3.0f)));
}

void Countdown::startTick() {
    schedule([this](float dt) { tick(dt); }, tickKey, 1.0f, engine::Scheduler::repeatForever, 1.0f);
}

void Countdown::stopTick() {
    unschedule(tickKey);
}
