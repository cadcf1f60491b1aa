#pragma once

#include "engine/platform/Application.h"

/// The app's start hooks: the render context, the view and its design resolution, the plugins,
/// and the boot scene; background and foreground stop and restart the main loop.
class AppDelegate : public engine::Application {
public:
    static constexpr const char* viewName = "pyrelith";
    /// The app's folder under the user's data folder, and the name of its lock file.
    static constexpr const char* dataFolderName = "pyrelith";
    /// The design resolution: also the headless frame, the screenshot size and the window the
    /// desktop asks for (shrunk to fit the display).
    static constexpr float designWidth = 540.0f;
    static constexpr float designHeight = 960.0f;

    /// The smaller of the height and width ratios of the 480 x 800 reference to the design size
    /// (the width ratio on a tie): 5/6.
    static float contentScaleFactor();

    void initGLContextAttrs() override;
    /// Sets the view, the resolution, the search paths and the plugins up and runs the boot
    /// scene; false when the platform cannot make a view.
    bool applicationDidFinishLaunching() override;
    /// Audio is left alone: only the main loop stops.
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidLoseFocus() override;
};
