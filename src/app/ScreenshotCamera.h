#pragma once

#include "engine/base/Size.h"
#include "engine/platform/sdl/OffscreenRenderer.h"

#include <string>

/// Pictures of the running game through an offscreen target, whatever the backend draws to: the
/// director draws the current frame once more into it, then the frame is written as a PNG.
class ScreenshotCamera {
public:
    explicit ScreenshotCamera(const engine::Size& framePixels);

    /// False when the PNG could not be written (the engine reports why).
    bool capture(const std::string& path);
    /// Every capture so far was written.
    bool allWritten() const { return ok; }

private:
    engine::OffscreenRenderer offscreen;
    bool ok = true;
};
