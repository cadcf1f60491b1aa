#pragma once

#include <optional>
#include <string>

namespace engine {

/// How a window draws its frames. Gpu: the accelerated SDL renderer takes the batches. Software:
/// the engine's SoftwareRasterizer draws each frame into memory and one streaming-texture upload on
/// a non-GL SDL renderer shows it, which is far lighter than a GL renderer on a software GL.
enum class DrawingPath { Gpu, Software };

/// What the player asked for: let the machine decide, or one of the two paths.
enum class DrawingChoice { Auto, Gpu, Software };

/// "auto", "gpu" or "software" (any letter case); nothing for anything else.
std::optional<DrawingChoice> parseDrawingChoice(const std::string& text);
const char* drawingPathName(DrawingPath path);

/// What can be learnt about the machine's GL without loading it.
struct GlFacts {
    /// SDL's video driver ("x11", "wayland", "dummy", "windows", ...).
    std::string videoDriver;
    /// LIBGL_ALWAYS_SOFTWARE and GALLIUM_DRIVER as set in the environment ("" when unset).
    std::string alwaysSoftware;
    std::string galliumDriver;
    /// A Linux-like system where GPUs show up as device nodes (/dev/dri, /dev/nvidia*).
    bool gpuNodesApply = false;
    bool gpuNodePresent = false;
};

/// The decision taken before any GL library is loaded. `path` is empty when only the GL renderer's
/// own name can tell (a GPU device exists but may be driven by a software GL), in which case the
/// accelerated renderer is made and isSoftwareGl() decides.
struct DrawingDecision {
    std::optional<DrawingPath> path;
    std::string reason;
};

DrawingDecision decideBeforeGl(DrawingChoice choice, const GlFacts& facts);

/// True for the GL_RENDERER strings of Mesa's software rasterizers (llvmpipe, softpipe, swrast).
bool isSoftwareGl(const std::string& glRenderer);

/// The facts of this process: the environment and the device nodes under /dev.
GlFacts probeGlFacts(const std::string& videoDriver);

} // namespace engine
