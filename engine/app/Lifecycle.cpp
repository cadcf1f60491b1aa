#include "engine/app/Lifecycle.h"

#include "engine/app/Application.h"

namespace engine {

bool Lifecycle::enterBackground() {
    if (_background) {
        return false;
    }
    _background = true;
    if (Application* app = Application::getInstance()) {
        app->applicationDidEnterBackground();
    }
    return true;
}

bool Lifecycle::enterForeground() {
    if (!_background) {
        return false;
    }
    _background = false;
    if (Application* app = Application::getInstance()) {
        app->applicationWillEnterForeground();
    }
    return true;
}

} // namespace engine
