/*
 * Launches a single scene on the backend the director already holds, so that backend must be set
 * before launch. A missing view or scene makes the launch return false, and nothing is run. The
 * background and foreground hooks count their calls and switch the director's animation.
 */
#include "tests/support/SceneApp.h"

#include "engine/app/Backend.h"
#include "engine/app/Director.h"
#include "engine/platform/View.h"
#include "engine/scene/Scene.h"

#include <utility>

namespace testsupport {

SceneApp::SceneApp(const Options& options, std::function<engine::Scene*()> makeScene)
    : _options(options), _makeScene(std::move(makeScene)) {}

bool SceneApp::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    engine::View* view = director->getBackend()->createView(_options.viewName);
    if (!view) {
        return false;
    }
    director->setView(view);
    view->setDesignResolutionSize(_options.designSize.width, _options.designSize.height,
                                  engine::ResolutionPolicy::ShowAll);
    director->setContentScaleFactor(_options.contentScale);
    // Built last, so the scene's constructor can already rely on the view, design size and content
    // scale. An empty function counts as no scene.
    engine::Scene* scene = _makeScene ? _makeScene() : nullptr;
    if (!scene) {
        return false;
    }
    director->runWithScene(scene);
    return true;
}

void SceneApp::applicationDidEnterBackground() {
    ++backgrounds;
    engine::Director::getInstance()->stopAnimation();
}

void SceneApp::applicationWillEnterForeground() {
    ++foregrounds;
    engine::Director::getInstance()->startAnimation();
}

} // namespace testsupport
