// The memory device (the offscreen target's and the browser's software canvas') draws the letterbox
// as the window does: slate bars, a lighter line hugging the design area, the design area in the
// scene's clear colour.
#include "engine/render/MemoryRenderDevice.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

Color4B pixelAt(const MemoryRenderDevice& device, int x, int y) {
    const uint8_t* p = &device.getPixels()[(static_cast<std::size_t>(y) * device.getWidth() + x) * 4];
    return Color4B{p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(MemoryRenderDevice, BarsAndTheEdgeLineStandAroundALetterboxedDesignArea) {
    MemoryRenderDevice device;
    const Color4B clear{10, 20, 30, 255};
    // A landscape page: the portrait design area in the middle columns.
    device.beginFrame(Size{200, 90}, Rect{70, 0, 60, 90}, clear);
    EXPECT_EQ(pixelAt(device, 10, 45), Letterbox::barColor);
    EXPECT_EQ(pixelAt(device, 67, 45), Letterbox::barColor);
    EXPECT_EQ(pixelAt(device, 68, 45), Letterbox::edgeColor);
    EXPECT_EQ(pixelAt(device, 69, 45), Letterbox::edgeColor);
    EXPECT_EQ(pixelAt(device, 70, 45), clear);
    EXPECT_EQ(pixelAt(device, 129, 0), clear);
    EXPECT_EQ(pixelAt(device, 130, 89), Letterbox::edgeColor);
    EXPECT_EQ(pixelAt(device, 132, 45), Letterbox::barColor);
}

TEST(MemoryRenderDevice, ADesignAreaCoveringThePageLeavesNoBar) {
    MemoryRenderDevice device;
    const Color4B clear{10, 20, 30, 255};
    device.beginFrame(Size{60, 90}, Rect{0, 0, 60, 90}, clear);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{59, 89}, std::pair{0, 89}, std::pair{30, 45}}) {
        EXPECT_EQ(pixelAt(device, x, y), clear) << x << "," << y;
    }
}
