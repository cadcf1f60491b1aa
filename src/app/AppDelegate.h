#pragma once

#include "engine/app/Application.h"

/// The app's start hooks: the render context, the view and its design resolution, the plugins,
/// and the boot scene; background and foreground stop and restart the main loop, and the
/// background or a lost focus pause a level or the practice (SceneRecipes::eventInterrupted)
/// through Director::handlePlatformPause, which records the pause the game took as input; a
/// replay playing ignores them and pauses where its log says.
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

    /// A platform without an app store (a browser): the rating prompt says that nothing opens
    /// there ("review_prompt_web") instead of speaking of the store's page. Set before launching.
    static void setStoreless(bool storeless);
    static bool isStoreless();

    void initGLContextAttrs() override;
    /// Sets the view, the resolution, the search paths and the plugins up and runs the boot
    /// scene; false when the platform cannot make a view.
    bool applicationDidFinishLaunching() override;
    /// The running level or practice pauses, then the main loop stops (the backend then pauses
    /// the sound).
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidLoseFocus() override;
};
