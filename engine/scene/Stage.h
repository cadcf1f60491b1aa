#pragma once

#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

#include <memory>

namespace engine {

class ActionManager;
class EventDispatcher;
class Scene;
class Scheduler;
class View;

/// What the nodes of a director's scenes share, handed to them through their scene instead of a
/// global: the scheduler (which runs the action manager before every other update), the action
/// manager, the event dispatcher, the view with the design and visible areas, the content scale
/// factor, and the scene playing on it. The director runs one stage and sets its view, scale and
/// scene; nothing here knows the director.
///
/// A node reaches its stage through its scene (`Node::getStage()`). A node in no scene (made but
/// not added yet, or removed again) and what is not a node (textures, sprite frames) use the
/// default stage, the one every scene is made on: actions and timers started on a node before it
/// is added keep running once it is, and a node dropped from its scene is still cleaned up there.
class Stage {
public:
    Stage();
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    /// The stage scenes are made on. Created on first use and never destroyed: nodes released
    /// during static destruction still reach their scheduler.
    static Stage* getDefault();

    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher.get(); }

    void setView(View* view);
    View* getView() const { return _view.get(); }
    /// The design size in points (zero without a view).
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    /// The window size in pixels.
    Size getFrameSize() const;
    /// Texture pixels per point: a texture of 100 pixels at factor 2 measures 50 points. Factors
    /// not above 0 are ignored.
    void setContentScaleFactor(float factor);
    float getContentScaleFactor() const { return _contentScaleFactor; }

    /// The scene playing (during a fade, the outgoing one until the fade ends); not owned.
    Scene* getRunningScene() const { return _runningScene; }
    void setRunningScene(Scene* scene) { _runningScene = scene; }

private:
    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<ActionManager> _actionManager;
    std::unique_ptr<EventDispatcher> _eventDispatcher;
    RefPtr<View> _view;
    float _contentScaleFactor = 1.0f;
    Scene* _runningScene = nullptr;
};

} // namespace engine
