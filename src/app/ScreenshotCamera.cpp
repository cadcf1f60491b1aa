#include "src/app/ScreenshotCamera.h"

#include "engine/platform/Director.h"

ScreenshotCamera::ScreenshotCamera(const engine::Size& framePixels) : offscreen(framePixels) {}

bool ScreenshotCamera::capture(const std::string& path) {
    engine::Director* director = engine::Director::getInstance();
    engine::Renderer* previous = director->getRenderer();
    director->setRenderer(&offscreen);
    director->drawScene();
    director->setRenderer(previous);
    if (!offscreen.savePng(path)) {
        ok = false;
        return false;
    }
    return true;
}
