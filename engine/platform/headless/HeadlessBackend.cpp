/*
 * Turns stepping, touches, keys and the choice of renderer into direct calls on the one shared
 * Director, while background and foreground changes go to Lifecycle. No event queue sits between,
 * so an injected touch or key reaches the Director before the call returns.
 */
#include "engine/platform/headless/HeadlessBackend.h"

#include "engine/app/Application.h"
#include "engine/app/Director.h"
#include "engine/app/Lifecycle.h"
#include "engine/platform/View.h"

namespace engine {

HeadlessBackend::HeadlessBackend(const Size& frameSize) : _frameSize(frameSize) {}

View* HeadlessBackend::createView(const std::string& name) {
    return View::create(name, _frameSize);
}

double HeadlessBackend::now() const {
    return Director::getInstance()->getSimulationTime();
}

void HeadlessBackend::setDrawing(bool draw) {
    Director::getInstance()->setRenderer(draw ? &_renderer : nullptr);
}

void HeadlessBackend::stepFrame() {
    Director::getInstance()->mainLoop();
}

// Makes all the calls asked for even if the director ends partway, unlike run(), which checks
// before each frame.
void HeadlessBackend::stepFrames(uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        stepFrame();
    }
}

int HeadlessBackend::run(Application& app) {
    Director* director = Director::getInstance();
    uint64_t frames = 0;
    // A limit of 0 means no limit. With a limit of 3 the test passes at 0, 1 and 2, so at most
    // three frames run; the count is local, so another run() starts again from zero.
    while (!director->isEnded() && (_frameLimit == 0 || frames < _frameLimit)) {
        stepFrame();
        ++frames;
    }
    return 0;
}

void HeadlessBackend::touchBegan(const Vec2& point, int id) {
    Director::getInstance()->handleTouch(EventTouch::Phase::Began, id, point);
}

void HeadlessBackend::touchMoved(const Vec2& point, int id) {
    Director::getInstance()->handleTouch(EventTouch::Phase::Moved, id, point);
}

void HeadlessBackend::touchEnded(const Vec2& point, int id) {
    Director::getInstance()->handleTouch(EventTouch::Phase::Ended, id, point);
}

void HeadlessBackend::keyPressed(KeyCode key) {
    Director::getInstance()->handleKey(key, true);
}

void HeadlessBackend::keyReleased(KeyCode key) {
    Director::getInstance()->handleKey(key, false);
}

void HeadlessBackend::enterBackground() {
    // Every report is told: a test may send the same one twice.
    Lifecycle::tellBackground();
}

void HeadlessBackend::enterForeground() {
    Lifecycle::tellForeground();
}

} // namespace engine
