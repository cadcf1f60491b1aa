/*
 * Registers the one application object and starts it: the backend and its renderer go to the
 * director before the game's hooks run, so those can rely on them.
 */
#include "engine/app/Application.h"

#include "engine/app/Backend.h"
#include "engine/app/Director.h"

namespace engine {

namespace {
Application* current = nullptr;
}

Application::Application() {
    current = this;
}

Application::~Application() {
    // Leaves the slot alone if a newer instance has taken it.
    if (current == this) {
        current = nullptr;
    }
}

Application* Application::getInstance() {
    return current;
}

bool Application::launch(Backend& backend) {
    _backend = &backend;
    Director* director = Director::getInstance();
    director->setBackend(&backend);
    director->setRenderer(&backend.getRenderer());
    initGLContextAttrs();
    return applicationDidFinishLaunching();
}

int Application::run(Backend& backend) {
    if (!launch(backend)) {
        return 1;
    }
    return backend.run(*this);
}

} // namespace engine
