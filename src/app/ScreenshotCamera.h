#pragma once

#include "engine/base/PngEncoder.h"
#include "engine/base/Size.h"
#include "engine/render/OffscreenRenderer.h"

#include <cstdint>
#include <memory>
#include <string>

/// Pictures of the running game through an offscreen target, whatever the backend draws to: the
/// director draws the current frame once more into it, then the frame is written as a PNG, or
/// added at half size to an animated PNG written at the end.
class ScreenshotCamera {
public:
    explicit ScreenshotCamera(const engine::Size& framePixels);

    /// False when the PNG could not be written (the engine reports why).
    bool capture(const std::string& path);
    /// Adds the current frame to the animation; each frame shows for `steps` fixed steps.
    void captureAnimationFrame(uint64_t steps);
    int getAnimationFrames() const { return animation ? animation->frameCount() : 0; }
    /// Writes the animation atomically; false when it has no frame or cannot be written.
    bool saveAnimation(const std::string& path);
    /// Every capture so far was written.
    bool allWritten() const { return ok; }

private:
    void draw();

    engine::OffscreenRenderer offscreen;
    std::unique_ptr<engine::ApngBuilder> animation;
    bool ok = true;
};
