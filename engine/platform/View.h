#pragma once

#include "engine/base/Rect.h"
#include "engine/base/Ref.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

#include <string>

namespace engine {

enum class ResolutionPolicy {
    /// The whole design area stays visible with its aspect ratio; the rest of the window is border.
    ShowAll,
    /// Design points map 1:1 onto the window, stretched when the aspects differ.
    ExactFit,
};

/// Render context the app asks for before the view exists.
struct ContextAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8;
    int depth = 24, stencil = 8;
    int multisamples = 0;
};

/// The render view: the window (frame) in pixels and the design resolution that the game lays
/// out in. With show-all the design area is scaled uniformly and centred; visible size is then
/// the design size and the visible origin (0, 0).
class View : public Ref {
public:
    /// A view named `name` whose window measures `frameSize` pixels; design size starts equal to it.
    static View* create(const std::string& name, const Size& frameSize);
    bool init(const std::string& name, const Size& frameSize);

    const std::string& getName() const { return _name; }

    void setFrameSize(const Size& frameSize);
    const Size& getFrameSize() const { return _frameSize; }

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }

    /// Pixels per design point along each axis.
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    /// Where the design area lands in the window, in pixels from the window's top-left corner.
    const Rect& getViewport() const { return _viewport; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    /// Window pixel (y down from the top) → design point (y up). Points in the border map outside
    /// the design area.
    Vec2 windowToDesign(const Vec2& pixel) const;

    static void setContextAttributes(const ContextAttributes& attributes);
    static const ContextAttributes& getContextAttributes();

    View();

private:
    void updateScale();

    std::string _name;
    Size _frameSize;
    Size _designSize;
    ResolutionPolicy _policy = ResolutionPolicy::ShowAll;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    Rect _viewport;
};

} // namespace engine
