#include "engine/platform/sdl/SdlSystemServices.h"

#include <gtest/gtest.h>

namespace {

TEST(SdlSystemServicesTest, ADesktopAlwaysTellsItsNetworkStateAndKeepsTheClipboardWithoutAWindow) {
    engine::SdlSystemServices services;
    // The platform shell counts "cannot tell" as offline: a desktop always answers from its
    // interfaces, with or without a window.
    EXPECT_TRUE(services.getNetworkState().has_value());
    EXPECT_TRUE(services.setClipboardText("shared"));
    EXPECT_EQ(services.getClipboardText(), "shared");
}

} // namespace
