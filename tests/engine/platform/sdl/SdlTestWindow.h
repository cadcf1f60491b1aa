#pragma once

// A window of the SDL backend as the window tests drive it: a clock the test sets, and the
// director let go of it afterwards.

#include "engine/app/Director.h"
#include "engine/platform/sdl/SdlBackend.h"

#include <memory>

namespace sdltest {

/// The loop's pacing reads this clock, so the test decides how much time has passed.
class ManualClockBackend : public engine::SdlBackend {
public:
    using engine::SdlBackend::SdlBackend;
    double now() const override { return seconds; }
    double seconds = 100.0;
};

/// A hidden window of `size` on the manual clock that keeps its frames for reading back.
inline std::unique_ptr<ManualClockBackend> openHiddenWindow(const engine::Size& size,
                                                            engine::DrawingChoice drawing) {
    engine::SdlBackend::Options options;
    options.windowSize = size;
    options.hidden = true;
    options.keepFrames = true;
    options.drawing = drawing;
    return std::make_unique<ManualClockBackend>(options);
}

/// Closes the window and leaves the director with no view, renderer or backend.
inline void closeWindow(std::unique_ptr<ManualClockBackend>& backend) {
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setView(nullptr);
    director->setRenderer(nullptr);
    director->setBackend(nullptr);
    backend.reset();
}

} // namespace sdltest
