/*
 * Chooses between GPU and software drawing in two stages. probeGlFacts() gathers hints from the
 * environment and device files, and decideBeforeGl() settles what it can from them without
 * touching GL. When that gives no path, the name of the actual GL renderer has to decide, which
 * isSoftwareGl() classifies.
 */
#include "engine/platform/sdl/DrawingPath.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace engine {

namespace {
std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}
} // namespace

// Case is ignored but the whole word must match: "GPU" is accepted, while "gpu " with a space
// gives nullopt.
std::optional<DrawingChoice> parseDrawingChoice(const std::string& text) {
    const std::string name = lower(text);
    if (name == "auto") {
        return DrawingChoice::Auto;
    }
    if (name == "gpu") {
        return DrawingChoice::Gpu;
    }
    if (name == "software") {
        return DrawingChoice::Software;
    }
    return std::nullopt;
}

const char* drawingPathName(DrawingPath path) {
    return path == DrawingPath::Gpu ? "gpu" : "software";
}

// The first matching rule wins, so the order is part of the result: an explicit choice beats every
// hint, and the environment variables beat the device check. The function reads only its
// arguments, so any combination can be tried without the hardware.
DrawingDecision decideBeforeGl(DrawingChoice choice, const GlFacts& facts) {
    if (choice == DrawingChoice::Gpu) {
        return {DrawingPath::Gpu, "asked for (gpu)"};
    }
    if (choice == DrawingChoice::Software) {
        return {DrawingPath::Software, "asked for (software)"};
    }
    const std::string driver = lower(facts.videoDriver);
    if (driver == "dummy" || driver == "offscreen" || driver == "evdev") {
        return {DrawingPath::Software, "the " + driver + " video driver has no GL"};
    }
    // Empty and "0" count as not set; any other text, such as "1" or "true", selects software.
    if (!facts.alwaysSoftware.empty() && facts.alwaysSoftware != "0") {
        return {DrawingPath::Software, "LIBGL_ALWAYS_SOFTWARE is set"};
    }
    const std::string gallium = lower(facts.galliumDriver);
    if (gallium == "llvmpipe" || gallium == "softpipe" || gallium == "swr") {
        return {DrawingPath::Software, "GALLIUM_DRIVER is " + gallium};
    }
    if (facts.gpuNodesApply && !facts.gpuNodePresent) {
        // Without a GPU device node the only GL Mesa can offer is a software one.
        return {DrawingPath::Software, "no GPU device (/dev/dri, /dev/nvidia*): the only GL is a software one"};
    }
    if (!facts.gpuNodesApply) {
        // Direct3D, Metal and phone GPUs: the accelerated renderer is the one to use.
        return {DrawingPath::Gpu, "the " + driver + " video driver has an accelerated renderer"};
    }
    // A device node does not prove that GL will use it, so the path stays open and the caller must
    // look at the renderer.
    return {std::nullopt, "a GPU device exists; its GL renderer decides"};
}

// Looks for the names anywhere in the text, since renderer strings usually carry further details
// around them.
bool isSoftwareGl(const std::string& glRenderer) {
    const std::string name = lower(glRenderer);
    return contains(name, "llvmpipe") || contains(name, "softpipe") || contains(name, "swrast") ||
           contains(name, "software rasterizer");
}

GlFacts probeGlFacts(const std::string& videoDriver) {
    GlFacts facts;
    facts.videoDriver = videoDriver;
    if (const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE")) {
        facts.alwaysSoftware = value;
    }
    if (const char* value = std::getenv("GALLIUM_DRIVER")) {
        facts.galliumDriver = value;
    }
#if defined(__linux__) || defined(__FreeBSD__)
    const std::string driver = lower(videoDriver);
    // Device nodes are consulted only for these drivers. Any other one, if not ruled out earlier,
    // reaches the accelerated branch of decideBeforeGl().
    facts.gpuNodesApply = driver == "x11" || driver == "wayland" || driver == "kmsdrm";
    if (facts.gpuNodesApply) {
        namespace fs = std::filesystem;
        std::error_code ec;
        // With the error code, a missing /dev/dri gives an empty loop and not an exception. Names
        // match by prefix, so "card0" and "renderD128" both count.
        for (const fs::directory_entry& entry : fs::directory_iterator("/dev/dri", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("render", 0) == 0 || name.rfind("card", 0) == 0) {
                facts.gpuNodePresent = true;
                break;
            }
        }
        // NVIDIA's own driver has separate nodes, so these are tried when /dev/dri showed nothing.
        facts.gpuNodePresent = facts.gpuNodePresent || fs::exists("/dev/nvidia0", ec) ||
                               fs::exists("/dev/nvidiactl", ec);
    }
#endif
    return facts;
}

} // namespace engine
