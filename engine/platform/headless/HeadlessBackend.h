#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/events/KeyCode.h"
#include "engine/app/Backend.h"
#include "engine/platform/headless/HeadlessRenderer.h"

#include <cstdint>

namespace engine {

/// A platform without a window: frames advance only when the caller steps them, the clock is the
/// simulation clock, and input is injected in design points.
class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(const Size& frameSize);

    View* createView(const std::string& name) override;
    Renderer& getRenderer() override { return _renderer; }
    HeadlessRenderer& getHeadlessRenderer() { return _renderer; }
    double now() const override;
    /// Steps frames until the director ends or the frame limit (if set) is reached; returns 0.
    int run(Application& app) override;
    /// As a page, which has nothing to quit to, answers (tests of the browser's rules).
    bool canQuit() const override { return _canQuit; }
    void setCanQuit(bool can) { _canQuit = can; }

    void setFrameLimit(uint64_t frames) { _frameLimit = frames; }
    /// Draw each frame through the headless renderer (off: the director skips drawing).
    void setDrawing(bool draw);

    /// One director frame (simulation step, draw, autorelease drain).
    void stepFrame();
    void stepFrames(uint64_t count);

    void touchBegan(const Vec2& point, int id = 0);
    void touchMoved(const Vec2& point, int id = 0);
    void touchEnded(const Vec2& point, int id = 0);
    void keyPressed(KeyCode key);
    void keyReleased(KeyCode key);
    /// The background and foreground hooks of the running Application, if any.
    void enterBackground();
    void enterForeground();

private:
    Size _frameSize;
    HeadlessRenderer _renderer;
    uint64_t _frameLimit = 0;
    bool _canQuit = true;
};

} // namespace engine
