#pragma once

#include "engine/base/Size.h"

#include <string>

namespace engine {

class Application;
class Renderer;
class View;

/// What the engine needs from a platform: a view (window or offscreen target), a renderer that
/// takes textured triangles, a clock, and a main loop that feeds window and input events to the
/// director (touches through Director::handleTouch, keys through handleKey, background and
/// foreground through the Application hooks) and calls Director::advance(elapsed wall time) once
/// per displayed frame (or Director::mainLoop for one fixed step per frame).
class Backend {
public:
    virtual ~Backend() = default;

    /// The render view named by the app; nullptr when it cannot be made. The director does not
    /// take it until the app calls Director::setView.
    virtual View* createView(const std::string& name) = 0;
    virtual Renderer& getRenderer() = 0;
    /// Seconds on a monotonic clock; only the loop's pacing reads it, never the simulation.
    virtual double now() const = 0;
    /// Runs frames until the director has ended; returns the process exit code.
    virtual int run(Application& app) = 0;
    /// False where the app has nothing to quit to (a page in a browser): the back key on the
    /// first screen then does nothing instead of ending the app.
    virtual bool canQuit() const { return true; }
};

} // namespace engine
