/*
 * Creates the scheduler, action manager and event dispatcher that a stage owns, and answers size
 * queries from its view, or with default values while none is set.
 */
#include "engine/scene/Stage.h"

#include "engine/actions/ActionManager.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/View.h"
#include "engine/scheduler/Scheduler.h"

namespace engine {

Stage::Stage()
    : _scheduler(std::make_unique<Scheduler>()), _actionManager(std::make_unique<ActionManager>()),
      _eventDispatcher(std::make_unique<EventDispatcher>()) {
    // The action manager's own address is the target key, and system priority lets this update
    // survive unscheduleAll.
    ActionManager* actions = _actionManager.get();
    _scheduler->scheduleUpdate(actions, Scheduler::systemPriority, false,
                               [actions](float dt) { actions->update(dt); });
}

Stage::~Stage() = default;

Stage* Stage::getDefault() {
    static Stage* instance = new Stage();
    return instance;
}

void Stage::setView(View* view) {
    _view = view;
}

Size Stage::getWinSize() const {
    return _view ? _view->getDesignResolutionSize() : Size{};
}

Size Stage::getVisibleSize() const {
    return _view ? _view->getVisibleSize() : Size{};
}

Vec2 Stage::getVisibleOrigin() const {
    return _view ? _view->getVisibleOrigin() : Vec2{};
}

Size Stage::getFrameSize() const {
    return _view ? _view->getFrameSize() : Size{};
}

void Stage::setContentScaleFactor(float factor) {
    // Textures and sprite frames divide by this factor, so a zero would give infinite sizes. NaN
    // fails the comparison too.
    if (factor > 0.0f) {
        _contentScaleFactor = factor;
    }
}

} // namespace engine
