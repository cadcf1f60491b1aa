#pragma once

#include "engine/base/Color3B.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/events/EventTouch.h"
#include "engine/events/KeyCode.h"
#include "engine/events/Touch.h"
#include "engine/app/InputLog.h"
#include "engine/scene/Stage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace engine {

class ActionManager;
class Backend;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class View;

/// Runs the game one fixed simulation step at a time, whatever the display rate, so a run is
/// reproducible from its inputs and seed. Runs the stage the scenes play on (scheduler, action
/// manager, event dispatcher, view); holds the running scene and scene changes. Created on first use and never destroyed.
class Director {
public:
    static constexpr float defaultStep = 1.0f / 60.0f;

    static Director* getInstance();

    /// The stage the director's scenes play on (Stage::getDefault()): it holds the scheduler,
    /// action manager and event dispatcher, the view and the content scale factor.
    Stage* getStage() const { return _stage; }
    Scheduler* getScheduler() const { return _stage->getScheduler(); }
    ActionManager* getActionManager() const { return _stage->getActionManager(); }
    EventDispatcher* getEventDispatcher() const { return _stage->getEventDispatcher(); }

    // --- scenes ------------------------------------------------------------------------------------
    /// Starts the first scene at once (when a scene already runs, this is replaceScene).
    void runWithScene(Scene* scene);
    /// Replaces the running scene at the start of the next frame: the old scene exits and is cleaned up.
    void replaceScene(Scene* scene);
    /// Replaces through a fade to `color` and back lasting `fadeSeconds` (unscaled). The new scene
    /// enters when the fade starts and becomes the running scene when it ends; the old scene exits
    /// then. Input is ignored meanwhile.
    void replaceScene(Scene* scene, float fadeSeconds, const Color3B& color = Color3B::black());
    Scene* getRunningScene() const { return _runningScene.get(); }
    bool isTransitionRunning() const { return _fade.active; }

    // --- input -----------------------------------------------------------------------------------------
    /// Backends report touches here in design points. Ignored while a fade runs; touches still down
    /// when a fade starts are cancelled. Input given during a step (by a bot in a scheduled update)
    /// waits for the start of the next step, where input from a device arrives, so that a recorded
    /// run plays back exactly.
    void handleTouch(EventTouch::Phase phase, int touchId, const Vec2& designPoint);
    /// Key events; ignored while a fade runs.
    void handleKey(KeyCode key, bool pressed);
    /// Held steering from keys or a gamepad, in design points of horizontal drag per second (negative
    /// = left, 0 = released). While it is not 0, every fixed step outside a fade dispatches the
    /// custom event `steeringEventName` whose user data is a `const Vec2*`: that step's drag
    /// (rate x step, 0). A game steers by it exactly as by a touch moved by that delta.
    void handleSteering(float dragPointsPerSecond);
    float getSteering() const { return _steering; }
    /// Arrow keys, A/D and sticks: a deflection from -1 (full left) to 1 (full right), 0 released.
    /// It steers through the same event as handleSteering, shaped by the game's SteeringFeel: the
    /// first step of a press moves `tapDrag` points of drag at once (even when the key is up again
    /// before that step), then the rate starts at `startRate` and grows evenly to `topRate` over
    /// `rampSeconds`, all times the deflection. A press starts when the deflection leaves 0 or
    /// changes side. Adds to handleSteering's rate when both are held.
    void handleSteeringInput(float deflection);
    float getSteeringInput() const { return _held.deflection; }
    /// How a press of handleSteeringInput becomes drag: the game's to choose. Until a game sets
    /// one (and after reset) every value is 0, so held keys steer nothing.
    struct SteeringFeel {
        float tapDrag = 0.0f;
        float startRate = 0.0f;
        float topRate = 0.0f;
        float rampSeconds = 0.0f;
    };
    void setSteeringFeel(const SteeringFeel& feel) { _feel = feel; }
    const SteeringFeel& getSteeringFeel() const { return _feel; }
    static constexpr const char* steeringEventName = "engine_steering";
    /// The platform took the player away (the app goes to the background, its window or page lost
    /// the focus): the game's pause handler runs (at the start of the next step when this comes
    /// during one), and when it answers that the game paused (a pause menu or question opened),
    /// that pause is recorded as input (InputRecord::Kind::PlatformPause), so that playback pauses
    /// the run at the same step. Ignored during playback, as all live input is: a replay pauses
    /// where its log says and nowhere else. Not held back by a fade: the handler decides.
    void handlePlatformPause();
    /// What the game does when the platform takes the player away; true when it paused. None
    /// until the game sets one (and after reset): a platform pause then does nothing.
    using PlatformPauseHandler = std::function<bool()>;
    void setPlatformPauseHandler(PlatformPauseHandler handler) { _pauseHandler = std::move(handler); }

    // --- input capture and playback ----------------------------------------------------------------
    /// Keeps every input accepted from now on (touches, keys, steering changes, the pauses the
    /// platform caused) with its step.
    /// Starting again clears the log.
    void startRecording();
    void stopRecording() { _recording = false; }
    bool isRecording() const { return _recording; }
    const InputLog& getRecordedInput() const { return _recorded; }
    /// Feeds `log` back, each record just before the step after the one it is stamped with, and
    /// ignores live input (handleTouch, handleKey, handleSteering) until stopPlayback. False (and
    /// nothing changes) when the log's steps decrease.
    bool startPlayback(const InputLog& log);
    void stopPlayback();
    bool isPlayingBack() const { return _playing; }
    /// True once every record of the log being played has been fed.
    bool isPlaybackFinished() const { return _playing && _playbackNext >= _playback.size(); }

    // --- view and resolution -----------------------------------------------------------------------
    void setView(View* view);
    View* getView() const { return _stage->getView(); }
    /// The design size in points (zero without a view).
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    /// The window size in pixels.
    Size getFrameSize() const;
    /// Texture pixels per point: a texture of 100 pixels at factor 2 measures 50 points.
    void setContentScaleFactor(float factor);
    float getContentScaleFactor() const { return _stage->getContentScaleFactor(); }
    void setDisplayStats(bool show) { _displayStats = show; }
    bool isDisplayStats() const { return _displayStats; }

    // --- main loop ---------------------------------------------------------------------------------
    /// The platform the app runs on (set by Application::run); it makes views (createView).
    void setBackend(Backend* backend) { _backend = backend; }
    Backend* getBackend() const { return _backend; }
    /// nullptr disables drawing (most tests).
    void setRenderer(Renderer* renderer) { _renderer = renderer; }
    Renderer* getRenderer() const { return _renderer; }
    /// One frame as the backend's loop calls it: a fixed step of simulation (unless the animation
    /// is stopped), a draw, and the autorelease drain. After end() it shuts the scenes down instead.
    void mainLoop();
    /// For loops paced by a real clock: runs the fixed steps that `realSeconds` of wall time owe
    /// (at most maxStepsPerFrame; a longer stall is dropped rather than replayed), then draws once
    /// and drains the autorelease pool. Behaves like mainLoop() for end() and a stopped animation.
    void advance(double realSeconds);
    /// Simulated seconds per real second for advance() (0.1 to 16; 1 by default); the step cap
    /// per frame grows with it, so a fast run is not throttled back to real time.
    void setSpeed(double factor);
    double getSpeed() const { return _speed; }
    static constexpr int maxStepsPerFrame = 4;
    /// One fixed step of simulation, without drawing; the frame's work except rendering.
    void stepSimulation();
    /// Draws the current frame through the renderer, if one is set.
    void drawScene();
    /// Stops stepping the simulation (the app went to the background); startAnimation resumes.
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }
    /// Orderly shutdown at the next mainLoop(): scenes exit, everything is released.
    void end() { _endRequested = true; }
    bool isEnded() const { return _ended; }

    /// The fixed simulation step in seconds (1/60 by default).
    float getStep() const { return static_cast<float>(_step); }
    void setStep(double seconds);
    /// Seconds of fixed steps simulated since start (not multiplied by the time scale).
    double getSimulationTime() const { return static_cast<double>(_frames) * _step; }
    uint64_t getTotalFrames() const { return _frames; }

    /// Back to a fresh state: scenes purged, timers, actions and listeners removed, sprite frames and
    /// textures dropped, time scale 1, clock zero, animation on. Tests call it between cases.
    void reset();

private:
    Director();
    ~Director();

    /// The running scene, on the director and its stage.
    void setRunning(Scene* scene);
    void applyPendingScene();
    void advanceFade();
    void finishFade();
    void purgeScenes();
    void cancelTouches();
    void acceptTouch(EventTouch::Phase phase, int touchId, const Vec2& designPoint);
    void acceptKey(KeyCode key, bool pressed);
    void acceptSteering(float dragPointsPerSecond);
    void acceptSteeringInput(float deflection);
    void acceptPlatformPause();
    float heldDrag();
    void record(InputRecord::Kind kind, int32_t code, float x, float y);
    void accept(const InputRecord& input);
    void flushDeferredInput();
    void feedPlayback();
    void dispatchSteering();
    void enterScene(Scene* scene);
    void exitScene(Scene* scene);

    Stage* _stage;

    RefPtr<Scene> _runningScene;
    RefPtr<Scene> _pendingScene;
    float _pendingFade = 0.0f;
    Color3B _pendingColor;

    struct Fade {
        bool active = false;
        RefPtr<Scene> incoming;
        float duration = 0.0f;
        float elapsed = 0.0f;
        Color3B color;
    } _fade;

    std::map<int, Touch> _touches;
    float _steering = 0.0f;
    struct HeldSteering {
        float deflection = 0.0f;
        /// Steps dispatched since the press began.
        uint64_t steps = 0;
        /// The tap step not moved yet: its side (-1, 1), 0 when none is owed.
        float owedTap = 0.0f;
    } _held;
    SteeringFeel _feel;
    PlatformPauseHandler _pauseHandler;

    bool _recording = false;
    InputLog _recorded;
    bool _playing = false;
    InputLog _playback;
    std::size_t _playbackNext = 0;
    bool _inStep = false;
    std::vector<InputRecord> _deferred;

    Renderer* _renderer = nullptr;
    Backend* _backend = nullptr;
    bool _displayStats = false;

    double _step = 1.0 / 60.0;
    uint64_t _frames = 0;
    double _owed = 0.0;
    double _speed = 1.0;
    bool _animating = true;
    bool _endRequested = false;
    bool _ended = false;
};

} // namespace engine
