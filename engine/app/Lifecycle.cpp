/*
 * Guards the static tell functions with one flag, so a repeated report returns false before
 * reaching the app or the audio engine.
 */
#include "engine/app/Lifecycle.h"

#include "engine/app/Application.h"
#include "engine/audio/Audio.h"

namespace engine {

bool Lifecycle::enterBackground() {
    if (_background) {
        return false;
    }
    // Set before the hook runs, so a loseFocus or second enterBackground made from inside it
    // returns early.
    _background = true;
    tellBackground();
    return true;
}

bool Lifecycle::enterForeground() {
    if (!_background) {
        return false;
    }
    _background = false;
    tellForeground();
    return true;
}

void Lifecycle::loseFocus() {
    if (_background) {
        return;
    }
    if (Application* app = Application::getInstance()) {
        app->applicationDidLoseFocus();
    }
}

void Lifecycle::tellBackground() {
    // With no Application instance, the sounds are still paused.
    if (Application* app = Application::getInstance()) {
        app->applicationDidEnterBackground();
    }
    Audio::getInstance()->pauseAll();
}

void Lifecycle::tellForeground() {
    Audio::getInstance()->resumeAll();
    if (Application* app = Application::getInstance()) {
        app->applicationWillEnterForeground();
    }
}

} // namespace engine
