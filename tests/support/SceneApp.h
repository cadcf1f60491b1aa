#pragma once

#include "engine/app/Application.h"
#include "engine/base/Size.h"

#include <functional>
#include <string>

namespace engine {
class Scene;
}

namespace testsupport {

/// The app of a test that shows one scene on a backend: the view named `viewName` with the design
/// size shown whole (show-all), the content scale, then the scene `makeScene` builds (nullptr fails
/// the launch). Its hooks count their calls; the background stops the animation and the
/// foreground starts it again, as a game's do.
class SceneApp : public engine::Application {
public:
    struct Options {
        std::string viewName = "pyrelith-test";
        engine::Size designSize{540, 960};
        float contentScale = 1.0f;
    };

    SceneApp(const Options& options, std::function<engine::Scene*()> makeScene);

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidLoseFocus() override { ++focusLosses; }

    int backgrounds = 0, foregrounds = 0, focusLosses = 0;

private:
    Options _options;
    std::function<engine::Scene*()> _makeScene;
};

} // namespace testsupport
