/*
 * Redraws the current frame into an offscreen renderer and saves it as a still or as one frame of
 * an animation. The animation is built lazily by the first usable frame and encoded when saved.
 * Failures share one flag that no later success sets back.
 */
#include "src/app/ScreenshotCamera.h"

#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"

#include <algorithm>

ScreenshotCamera::ScreenshotCamera(const engine::Size& framePixels) : offscreen(framePixels) {}

void ScreenshotCamera::draw() {
    engine::Director* director = engine::Director::getInstance();
    engine::Renderer* previous = director->getRenderer();
    director->setRenderer(&offscreen);
    director->drawScene();
    // The director must get its own renderer back, or later frames would go to the offscreen
    // target.
    director->setRenderer(previous);
}

bool ScreenshotCamera::capture(const std::string& path) {
    draw();
    if (!offscreen.savePng(path)) {
        ok = false;
        return false;
    }
    return true;
}

void ScreenshotCamera::captureAnimationFrame(uint64_t steps) {
    draw();
    const int width = offscreen.getWidth();
    const int height = offscreen.getHeight();
    const std::vector<uint8_t> pixels = offscreen.getPixels();
    if (width < 2 || height < 2 || pixels.size() != static_cast<std::size_t>(width) * height * 4) {
        ok = false;
        return;
    }
    // Half size, each pixel the mean of four: small enough for a page, sharp enough to follow play.
    const int w = width / 2;
    // Division drops an odd last row or column: a height of 5 gives 2, reading rows 0 to 3.
    const int h = height / 2;
    if (!animation) {
        // Only the first frame's steps set the delay, in sixtieths of a second; 6 steps show for
        // 0.1 s. The clamp keeps the value within 16 bits.
        const auto delay = static_cast<uint16_t>(std::clamp<uint64_t>(steps, 1, 60000));
        animation = std::make_unique<engine::ApngBuilder>(w, h, delay, static_cast<uint16_t>(60));
    }
    std::vector<uint8_t> half(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int px, int py) {
                    return static_cast<int>(pixels[(static_cast<std::size_t>(py) * width + px) * 4 + c]);
                };
                const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                at(2 * x + 1, 2 * y + 1);
                // Adding 2 rounds to nearest: a sum of 43 gives 11, not 10, and the largest, 1020,
                // stays at 255.
                half[(static_cast<std::size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
    // addFrame stands first so that it still runs after an earlier failure.
    ok = animation->addFrame(half) && ok;
}

bool ScreenshotCamera::saveAnimation(const std::string& path) {
    const std::vector<uint8_t> bytes = animation ? animation->finish() : std::vector<uint8_t>{};
    if (bytes.empty() ||
        !engine::FileUtils::getInstance()->writeFileAtomically(path, bytes.data(), bytes.size())) {
        ok = false;
        return false;
    }
    return true;
}
