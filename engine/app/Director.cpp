/*
 * Runs the game loop: advance() turns real time into fixed steps, mainLoop() does one per call,
 * and both then draw once and clear the autorelease pool. A step takes in waiting and recorded
 * input, applies a requested scene change, sends steering, and updates the scheduler, the scenes
 * and the fade. Each handle method drops input during playback, queues it during a step, and
 * otherwise passes it to its accept method, which logs and applies it. Queued and replayed records
 * enter at those same accept methods, so a replay follows the path live input took.
 */
#include "engine/app/Director.h"

#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/View.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Stage.h"
#include "engine/scene/TextureCache.h"
#include "engine/scheduler/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace engine {

Director* Director::getInstance() {
    // Never destroyed, as its stage is not.
    static Director* instance = new Director();
    return instance;
}

Director::Director() : _stage(Stage::getDefault()) {}

Director::~Director() = default;

// --- scenes ----------------------------------------------------------------------------------------

void Director::enterScene(Scene* scene) {
    if (scene && !scene->isRunning()) {
        scene->onEnter();
    }
}

void Director::exitScene(Scene* scene) {
    if (!scene) {
        return;
    }
    RefPtr<Scene> keep(scene);
    if (scene->isRunning()) {
        scene->onExit();
    }
    scene->cleanup();
}

void Director::setRunning(Scene* scene) {
    _runningScene = scene;
    _stage->setRunningScene(scene);
}

void Director::runWithScene(Scene* scene) {
    if (!scene) {
        return;
    }
    // With a scene on show this becomes a replacement that waits for a step; only the first scene
    // is entered at once.
    if (_runningScene || _fade.active) {
        replaceScene(scene);
        return;
    }
    setRunning(scene);
    enterScene(scene);
}

void Director::replaceScene(Scene* scene) {
    replaceScene(scene, 0.0f);
}

void Director::replaceScene(Scene* scene, float fadeSeconds, const Color3B& color) {
    if (!scene) {
        return;
    }
    // Only noted here and carried out by applyPendingScene(), so a scene can replace itself from
    // its own callbacks. A second request before then overwrites the first.
    _pendingScene = scene;
    _pendingFade = std::max(0.0f, fadeSeconds);
    _pendingColor = color;
}

void Director::applyPendingScene() {
    if (!_pendingScene) {
        return;
    }
    // Taken out first, so a replaceScene() call from onEnter() below counts as a new request for
    // the next step.
    RefPtr<Scene> next = std::move(_pendingScene);
    _pendingScene = nullptr;
    if (_fade.active) {
        // A new change cuts the running fade short: its incoming scene takes over at once.
        finishFade();
    }
    // Asking for the scene that was fading in ends here: finishFade() has just made it the running
    // one.
    if (next == _runningScene) {
        return;
    }
    if (_pendingFade > 0.0f && _runningScene) {
        _fade.active = true;
        _fade.incoming = next;
        _fade.duration = _pendingFade;
        _fade.elapsed = 0.0f;
        _fade.color = _pendingColor;
        // acceptTouch() ignores input during a fade, so the end of a held touch would not get
        // through; it is cancelled now.
        cancelTouches();
        enterScene(next.get());
        return;
    }
    RefPtr<Scene> old = std::move(_runningScene);
    // The new scene is set as running before the old one leaves, so code called from onExit()
    // already finds it; it is entered only after the old one has cleaned up.
    setRunning(next.get());
    exitScene(old.get());
    enterScene(next.get());
}

void Director::advanceFade() {
    if (!_fade.active) {
        return;
    }
    _fade.elapsed += getStep();
    // The slack absorbs float rounding in the sum. With 1/60 s steps a 0.5 s fade ends on its 30th
    // step, counting the one that began it.
    if (_fade.elapsed + 1e-5f >= _fade.duration) {
        finishFade();
    }
}

void Director::finishFade() {
    RefPtr<Scene> old = std::move(_runningScene);
    setRunning(_fade.incoming.get());
    // The fade is cleared before the old scene leaves, so its exit code sees the change as
    // finished. The incoming scene was entered when the fade began.
    _fade = Fade{};
    exitScene(old.get());
}

// --- input ------------------------------------------------------------------------------------------

void Director::handleTouch(EventTouch::Phase phase, int touchId, const Vec2& designPoint) {
    if (_playing) {
        return;
    }
    if (_inStep) {
        const auto kind = phase == EventTouch::Phase::Began   ? InputRecord::Kind::TouchBegan
                          : phase == EventTouch::Phase::Moved ? InputRecord::Kind::TouchMoved
                          : phase == EventTouch::Phase::Ended ? InputRecord::Kind::TouchEnded
                                                              : InputRecord::Kind::TouchCancelled;
        _deferred.push_back(InputRecord{0, kind, touchId, designPoint.x, designPoint.y});
        return;
    }
    acceptTouch(phase, touchId, designPoint);
}

void Director::acceptTouch(EventTouch::Phase phase, int touchId, const Vec2& designPoint) {
    if (_fade.active) {
        return;
    }
    if (phase == EventTouch::Phase::Began) {
        // Only the began is logged, not the cancel it may cause below: on playback the same call
        // works that out again.
        record(InputRecord::Kind::TouchBegan, touchId, designPoint.x, designPoint.y);
        auto old = _touches.find(touchId);
        if (old != _touches.end()) {
            // A began without the previous ended: finish the old touch first.
            Touch previous = old->second;
            previous.moveTo(designPoint);
            _touches.erase(old);
            getEventDispatcher()->dispatchTouch(EventTouch::Phase::Cancelled, previous);
        }
        Touch& touch = _touches[touchId] = Touch(touchId, designPoint);
        getEventDispatcher()->dispatchTouch(phase, touch);
        return;
    }
    auto it = _touches.find(touchId);
    // A finger whose touch was cancelled by a fade is unknown here, so its moves and end are
    // ignored until it goes down again.
    if (it == _touches.end()) {
        return;
    }
    const auto kind = phase == EventTouch::Phase::Moved   ? InputRecord::Kind::TouchMoved
                      : phase == EventTouch::Phase::Ended ? InputRecord::Kind::TouchEnded
                                                          : InputRecord::Kind::TouchCancelled;
    record(kind, touchId, designPoint.x, designPoint.y);
    Touch touch = it->second;
    touch.moveTo(designPoint);
    if (phase == EventTouch::Phase::Moved) {
        it->second = touch;
    } else {
        _touches.erase(it);
    }
    getEventDispatcher()->dispatchTouch(phase, touch);
}

void Director::cancelTouches() {
    std::map<int, Touch> touches;
    touches.swap(_touches);
    for (auto& [id, touch] : touches) {
        getEventDispatcher()->dispatchTouch(EventTouch::Phase::Cancelled, touch);
    }
}

void Director::handleKey(KeyCode key, bool pressed) {
    if (_playing) {
        return;
    }
    if (_inStep) {
        _deferred.push_back(
            InputRecord{0, pressed ? InputRecord::Kind::KeyPressed : InputRecord::Kind::KeyReleased,
                        static_cast<int32_t>(key), 0.0f, 0.0f});
        return;
    }
    acceptKey(key, pressed);
}

void Director::acceptKey(KeyCode key, bool pressed) {
    if (_fade.active) {
        return;
    }
    record(pressed ? InputRecord::Kind::KeyPressed : InputRecord::Kind::KeyReleased,
           static_cast<int32_t>(key), 0.0f, 0.0f);
    getEventDispatcher()->dispatchKey(key, pressed);
}

void Director::handleSteering(float dragPointsPerSecond) {
    if (_playing) {
        return;
    }
    if (_inStep) {
        _deferred.push_back(InputRecord{0, InputRecord::Kind::Steering, 0, dragPointsPerSecond, 0.0f});
        return;
    }
    acceptSteering(dragPointsPerSecond);
}

void Director::acceptSteering(float dragPointsPerSecond) {
    // Repeats of the current value are dropped, so the log holds changes only; values that are not
    // finite are ignored.
    if (!std::isfinite(dragPointsPerSecond) || dragPointsPerSecond == _steering) {
        return;
    }
    // A held state rather than an event: it changes during a fade too, and only its dispatch waits.
    record(InputRecord::Kind::Steering, 0, dragPointsPerSecond, 0.0f);
    _steering = dragPointsPerSecond;
}

void Director::handleSteeringInput(float deflection) {
    if (_playing) {
        return;
    }
    if (_inStep) {
        _deferred.push_back(InputRecord{0, InputRecord::Kind::HeldSteering, 0, deflection, 0.0f});
        return;
    }
    acceptSteeringInput(deflection);
}

void Director::acceptSteeringInput(float deflection) {
    if (!std::isfinite(deflection)) {
        return;
    }
    deflection = std::clamp(deflection, -1.0f, 1.0f);
    if (deflection == _held.deflection) {
        return;
    }
    record(InputRecord::Kind::HeldSteering, 0, deflection, 0.0f);
    // A press starts from rest or by switching sides: 0 to 0.5 and 0.8 to -0.3 count, 0.5 to 0.8
    // does not. It restarts the ramp and owes one tap.
    const bool pressed = deflection != 0.0f && (_held.deflection == 0.0f || (deflection > 0.0f) != (_held.deflection > 0.0f));
    if (pressed) {
        _held.steps = 0;
        _held.owedTap = deflection > 0.0f ? 1.0f : -1.0f;
    }
    _held.deflection = deflection;
}

void Director::handlePlatformPause() {
    if (_playing) {
        return;
    }
    if (_inStep) {
        _deferred.push_back(InputRecord{0, InputRecord::Kind::PlatformPause, 0, 0.0f, 0.0f});
        return;
    }
    acceptPlatformPause();
}

void Director::acceptPlatformPause() {
    // Only a pause the game took is input: a focus lost over a menu, or over a game already
    // paused, changes nothing in the run and leaves nothing in its log.
    if (_pauseHandler && _pauseHandler()) {
        record(InputRecord::Kind::PlatformPause, 0, 0.0f, 0.0f);
    }
}

float Director::heldDrag() {
    if (_held.owedTap != 0.0f) {
        // The first step of a press is the tap, however short the press was.
        const float magnitude = _held.deflection != 0.0f ? std::fabs(_held.deflection) : 1.0f;
        // A deflection of 0.5 gives half a tap; one already back at 0 gives a whole tap in the
        // direction it was pressed.
        const float drag = _held.owedTap * _feel.tapDrag * magnitude;
        _held.owedTap = 0.0f;
        _held.steps = 1;
        return drag;
    }
    if (_held.deflection == 0.0f) {
        return 0.0f;
    }
    // The tap counted as the first step, so the ramp starts one step in. With a 0.5 s ramp, 15
    // steps of 1/60 s make 0.25 s and a rate halfway between start and top.
    const double held = static_cast<double>(_held.steps++) * _step;
    const double ramp = _feel.rampSeconds > 0.0f ? std::min(1.0, held / _feel.rampSeconds) : 1.0;
    const double rate = _feel.startRate + (_feel.topRate - _feel.startRate) * ramp;
    return static_cast<float>(rate * _held.deflection * _step);
}

void Director::dispatchSteering() {
    // Returning before heldDrag() leaves an owed tap and the step count as they are until the fade
    // ends.
    if (_fade.active) {
        return;
    }
    const float held = heldDrag();
    if (_steering == 0.0f && held == 0.0f) {
        return;
    }
    // A rate of 120 points per second becomes 2 points in a step of 1/60 s. The event carries a
    // pointer to this local, valid only during the dispatch.
    Vec2 drag{static_cast<float>(_steering * _step) + held, 0.0f};
    getEventDispatcher()->dispatchCustomEvent(steeringEventName, &drag);
}

// --- input capture and playback ------------------------------------------------------------------

void Director::record(InputRecord::Kind kind, int32_t code, float x, float y) {
    if (_recording) {
        // _frames is the number of finished steps: input taken before the step that raises it from
        // 10 to 11 is stamped 10, and feedPlayback() hands it over in that same step of a replay.
        _recorded.append(InputRecord{_frames, kind, code, x, y});
    }
}

void Director::startRecording() {
    _recorded.clear();
    _recording = true;
}

bool Director::startPlayback(const InputLog& log) {
    // feedPlayback() stops at the first record meant for a later step, so an unordered log would
    // hold back records that are due.
    if (!log.isOrdered()) {
        return false;
    }
    _playback = log;
    _playbackNext = 0;
    _deferred.clear();
    _playing = true;
    return true;
}

void Director::stopPlayback() {
    // Playback does not end by itself when the records run out; live input stays shut off until
    // this is called.
    _playing = false;
    _playback.clear();
    _playbackNext = 0;
}

// Calls the accept methods directly, since the handle methods would drop the record during
// playback or queue it again during the step.
void Director::accept(const InputRecord& r) {
    switch (r.kind) {
    case InputRecord::Kind::TouchBegan:
        acceptTouch(EventTouch::Phase::Began, r.code, {r.x, r.y});
        break;
    case InputRecord::Kind::TouchMoved:
        acceptTouch(EventTouch::Phase::Moved, r.code, {r.x, r.y});
        break;
    case InputRecord::Kind::TouchEnded:
        acceptTouch(EventTouch::Phase::Ended, r.code, {r.x, r.y});
        break;
    case InputRecord::Kind::TouchCancelled:
        acceptTouch(EventTouch::Phase::Cancelled, r.code, {r.x, r.y});
        break;
    case InputRecord::Kind::KeyPressed:
    case InputRecord::Kind::KeyReleased:
        acceptKey(static_cast<KeyCode>(r.code), r.kind == InputRecord::Kind::KeyPressed);
        break;
    case InputRecord::Kind::Steering:
        acceptSteering(r.x);
        break;
    case InputRecord::Kind::HeldSteering:
        acceptSteeringInput(r.x);
        break;
    case InputRecord::Kind::PlatformPause:
        acceptPlatformPause();
        break;
    }
}

void Director::flushDeferredInput() {
    std::vector<InputRecord> deferred;
    // Swapped out first: input that a listener causes while these are handled goes into the fresh
    // queue and waits for the next step.
    deferred.swap(_deferred);
    for (const InputRecord& r : deferred) {
        accept(r);
    }
}

void Director::feedPlayback() {
    if (!_playing) {
        return;
    }
    const auto& records = _playback.getRecords();
    while (_playbackNext < records.size() && records[_playbackNext].step <= _frames) {
        accept(records[_playbackNext++]);
    }
}

// --- view -------------------------------------------------------------------------------------------

void Director::setView(View* view) {
    _stage->setView(view);
}

Size Director::getWinSize() const {
    return _stage->getWinSize();
}

Size Director::getVisibleSize() const {
    return _stage->getVisibleSize();
}

Vec2 Director::getVisibleOrigin() const {
    return _stage->getVisibleOrigin();
}

Size Director::getFrameSize() const {
    return _stage->getFrameSize();
}

void Director::setContentScaleFactor(float factor) {
    _stage->setContentScaleFactor(factor);
}

// --- main loop --------------------------------------------------------------------------------------

void Director::setStep(double seconds) {
    if (seconds > 0.0f) {
        _step = seconds;
    }
}

void Director::mainLoop() {
    // Scenes are torn down here, at the start of a frame, and not inside whatever code asked for
    // the end.
    if (_endRequested) {
        purgeScenes();
        _endRequested = false;
        _ended = true;
        return;
    }
    if (_ended || !_animating) {
        return;
    }
    stepSimulation();
    drawScene();
    AutoreleasePool::getInstance()->clear();
}

void Director::advance(double realSeconds) {
    if (_endRequested || _ended || !_animating) {
        // Time that passes while paused or ending is forgotten, so the game does not race to catch
        // up. mainLoop() then does the purge or nothing.
        _owed = 0.0;
        mainLoop();
        return;
    }
    _owed += std::max(0.0, realSeconds) * _speed;
    // Rounded up so that faster play gets its share: a speed of 1.5 doubles the cap, while below 1
    // it stays as is.
    const int stepCap = maxStepsPerFrame * static_cast<int>(std::ceil(std::max(1.0, _speed)));
    int steps = 0;
    // A little slack so a 60 Hz display does not alternate between zero and two steps.
    while (_owed + 1e-4 >= _step && steps < stepCap) {
        stepSimulation();
        _owed = std::max(0.0, _owed - _step);
        ++steps;
    }
    if (steps == stepCap) {
        // After a long stall at most one step stays owed; the rest is dropped instead of piling up
        // over the next frames.
        _owed = std::min(_owed, _step);
    }
    drawScene();
    AutoreleasePool::getInstance()->clear();
}

void Director::setSpeed(double factor) {
    _speed = std::clamp(factor, 0.1, 16.0);
}

void Director::stepSimulation() {
    _inStep = true;
    // Recorded input goes in where live input would have: after the last step, before this one.
    flushDeferredInput();
    feedPlayback();
    applyPendingScene();
    dispatchSteering();
    const float step = getStep();
    getScheduler()->update(step);
    // Read after the update, so a time scale changed by a scheduled callback already applies to
    // the scenes in this step.
    const float scaled = step * getScheduler()->getTimeScale();
    // Both scenes run while a fade is in progress.
    RefPtr<Scene> running = _runningScene;
    RefPtr<Scene> incoming = _fade.incoming;
    if (running) {
        running->stepSystems(scaled);
    }
    if (incoming) {
        incoming->stepSystems(scaled);
    }
    advanceFade();
    ++_frames;
    _inStep = false;
}

void Director::drawScene() {
    View* view = getView();
    if (!_renderer || !view) {
        return;
    }
    RenderFrame frame;
    frame.designSize = view->getDesignResolutionSize();
    frame.frameSize = view->getFrameSize();
    frame.viewport = view->getViewport();
    _renderer->beginFrame(frame);
    Scene* shown = _runningScene.get();
    float overlay = 0.0f;
    if (_fade.active) {
        // Fade to the colour over the first half, then from it over the second.
        const float half = _fade.duration * 0.5f;
        // For a 1 s fade, 0.25 s in covers the old scene by half; at 0.5 s the cover is full and
        // the scenes swap; at 0.75 s the new one is half covered.
        if (_fade.elapsed < half) {
            overlay = half > 0.0f ? _fade.elapsed / half : 1.0f;
        } else {
            shown = _fade.incoming.get();
            overlay = half > 0.0f ? std::max(0.0f, 1.0f - (_fade.elapsed - half) / half) : 0.0f;
        }
    }
    if (shown) {
        shown->visit(*_renderer, AffineTransform::identity(), 255, Color3B::white());
    }
    if (overlay > 0.0f) {
        const Size d = frame.designSize;
        const Color4B c{_fade.color, static_cast<uint8_t>(std::clamp(overlay, 0.0f, 1.0f) * 255.0f + 0.5f)};
        const Vertex quad[4] = {
            {0, 0, 0, 0, c}, {d.width, 0, 0, 0, c}, {0, d.height, 0, 0, c}, {d.width, d.height, 0, 0, c}};
        _renderer->drawQuad(nullptr, BlendMode::Alpha, quad);
    }
    _renderer->endFrame();
}

void Director::purgeScenes() {
    _pendingScene = nullptr;
    RefPtr<Scene> incoming = std::move(_fade.incoming);
    _fade = Fade{};
    RefPtr<Scene> running = std::move(_runningScene);
    setRunning(nullptr);
    exitScene(incoming.get());
    exitScene(running.get());
    // These references go before the pool is cleared, so scenes held only by the pool are freed
    // there.
    incoming = nullptr;
    running = nullptr;
    AutoreleasePool::getInstance()->clear();
}

void Director::reset() {
    _touches.clear();
    _steering = 0.0f;
    _held = HeldSteering{};
    _feel = SteeringFeel{};
    _pauseHandler = nullptr;
    _recording = false;
    _recorded.clear();
    stopPlayback();
    _deferred.clear();
    _inStep = false;
    // Scenes leave while the dispatcher, the scheduler and the caches are still filled, so their
    // exit code can undo its own registrations.
    purgeScenes();
    getEventDispatcher()->removeAllEventListeners();
    getEventDispatcher()->setEnabled(true);
    getScheduler()->unscheduleAll();
    getActionManager()->removeAllActions();
    getScheduler()->setTimeScale(1.0f);
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
    AutoreleasePool::getInstance()->clear();
    _frames = 0;
    _owed = 0.0;
    _speed = 1.0;
    _step = 1.0 / 60.0;
    _animating = true;
    _endRequested = false;
    _ended = false;
    _stage->setContentScaleFactor(1.0f);
    _displayStats = false;
}

} // namespace engine
