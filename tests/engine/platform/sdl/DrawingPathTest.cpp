/*
 * Checks the choice between drawing on the GPU and drawing in software. The decision has two
 * stages: decideBeforeGl settles what the request and the facts about the machine already show,
 * and isSoftwareGl judges the renderer's name once GL can be asked. The facts are passed in as
 * plain values, so no window or driver is needed. Parsing of the user's choice is tested last.
 */
#include "engine/platform/sdl/DrawingPath.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(DrawingPath, IsDecidedBeforeGlWhereTheMachineShowsItAndOtherwiseLeftToTheGlRenderer) {
    struct Case {
        const char* what;
        DrawingChoice choice;
        GlFacts facts;
        // Empty when the facts do not settle the matter and the GL renderer's name has to.
        std::optional<DrawingPath> expected;
    };
    // The two differ only in the last fact, whether there is a GPU device. The two strings after
    // the driver are the values of LIBGL_ALWAYS_SOFTWARE and GALLIUM_DRIVER.
    const GlFacts desktopWithGpu{"x11", "", "", true, true};
    const GlFacts desktopWithoutGpu{"x11", "", "", true, false};
    const Case cases[] = {
        {"X11 without a GPU device (Xvfb, a VM)", DrawingChoice::Auto, desktopWithoutGpu, DrawingPath::Software},
        {"Wayland without a GPU device", DrawingChoice::Auto, {"wayland", "", "", true, false}, DrawingPath::Software},
        {"a GPU device: the GL renderer's name decides", DrawingChoice::Auto, desktopWithGpu, std::nullopt},
        {"LIBGL_ALWAYS_SOFTWARE=1", DrawingChoice::Auto, {"x11", "1", "", true, true}, DrawingPath::Software},
        {"LIBGL_ALWAYS_SOFTWARE=0 changes nothing", DrawingChoice::Auto, {"x11", "0", "", true, true}, std::nullopt},
        {"GALLIUM_DRIVER=llvmpipe", DrawingChoice::Auto, {"x11", "", "llvmpipe", true, true}, DrawingPath::Software},
        {"GALLIUM_DRIVER=radeonsi", DrawingChoice::Auto, {"x11", "", "radeonsi", true, true}, std::nullopt},
        {"the dummy video driver", DrawingChoice::Auto, {"dummy", "", "", false, false}, DrawingPath::Software},
        {"Windows (Direct3D)", DrawingChoice::Auto, {"windows", "", "", false, false}, DrawingPath::Gpu},
        {"gpu asked for without a GPU", DrawingChoice::Gpu, desktopWithoutGpu, DrawingPath::Gpu},
        {"software asked for with a GPU", DrawingChoice::Software, desktopWithGpu, DrawingPath::Software},
    };
    for (const Case& c : cases) {
        // An explicit choice wins over the facts in both directions; only Auto weighs them.
        const DrawingDecision decision = decideBeforeGl(c.choice, c.facts);
        EXPECT_EQ(decision.path, c.expected) << c.what;
        // A reason is required even when the path is left open.
        EXPECT_FALSE(decision.reason.empty()) << c.what;
    }
}

TEST(DrawingPath, NamesMesasSoftwareRasterizersAsSoftwareGl) {
    // "LLVM" alone is no sign of software drawing, as the radeonsi name contains it too. An empty
    // name counts as not software.
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& [name, software] : cases) {
        EXPECT_EQ(isSoftwareGl(name), software) << name;
    }
}

TEST(DrawingPath, ChoicesReadInAnyLetterCase) {
    EXPECT_EQ(parseDrawingChoice("auto"), DrawingChoice::Auto);
    EXPECT_EQ(parseDrawingChoice("GPU"), DrawingChoice::Gpu);
    EXPECT_EQ(parseDrawingChoice("Software"), DrawingChoice::Software);
    // An unknown word yields no value rather than Auto, so a caller can tell a mistake from a
    // request.
    EXPECT_EQ(parseDrawingChoice("opengl"), std::nullopt);
    EXPECT_EQ(parseDrawingChoice(""), std::nullopt);
}

} // namespace
