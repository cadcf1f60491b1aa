#pragma once

namespace engine {

class Backend;

/// The hooks the game implements. One instance per process; run() drives it on a backend.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// The instance alive at the moment, or nullptr.
    static Application* getInstance();

    /// Called before the render view exists: ask for the render context (View::setContextAttributes).
    virtual void initGLContextAttrs() {}
    /// The start hook: set up the view and run the first scene. false ends the app at once.
    virtual bool applicationDidFinishLaunching() = 0;
    /// The app left the foreground.
    virtual void applicationDidEnterBackground() = 0;
    /// The app is back in the foreground.
    virtual void applicationWillEnterForeground() = 0;
    /// The app's window lost the input focus while it stays in the foreground (another window
    /// or a system panel over it). Called by backends that can tell.
    virtual void applicationDidLoseFocus() {}

    /// Hooks the backend to the director, runs the context and start hooks, then the backend's loop.
    /// Returns the process exit code (1 when the start hook failed).
    int run(Backend& backend);
    /// Up to the start hook only; backends that step frames themselves (headless) call this.
    bool launch(Backend& backend);
    Backend* getBackend() const { return _backend; }

private:
    Backend* _backend = nullptr;
};

} // namespace engine
