#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/events/KeyCode.h"
#include "engine/app/SteeringKeys.h"

#include <map>
#include <optional>
#include <string>

namespace engine {

class View;

/// The browser's input as the desktop has it, without touching the page: the left mouse button is
/// touch 0, each finger takes the lowest free id from 1; Escape and Backspace are the back key; the
/// arrows and A/D are the desktop's steering keys (SteeringKeys: full deflection to their side while
/// held), for Director::handleSteeringInput (which makes a tap a small step and a hold an
/// accelerating drag). Pure, so tests need no page.
class WebInput {
public:
    /// A KeyboardEvent's `key` (and `code` for letters and digits typed on another layout) as a key
    /// code; None for keys the game has no use for.
    static KeyCode mapKey(const std::string& key, const std::string& code);

    /// A point in the canvas' CSS pixels → design points, through the drawing buffer's scale
    /// (`cssSize` → the view's frame size) and the view's letterbox.
    static Vec2 toDesign(float cssX, float cssY, const View& view, const Size& cssSize);

    /// The drawing buffer of a canvas of `cssSize` CSS pixels: the CSS size × `devicePixelRatio`,
    /// the ratio lowered so that the longer side is at most `maxSide` pixels, but never below 1
    /// (a buffer smaller than the CSS box would be stretched, text and all, by the browser), nor
    /// below what gives the show-all design area of `designSize` points a pixel per point: a
    /// smaller page (a short desktop window, a phone turned) is drawn at the design size and the
    /// browser filters it down, since the game's textures sampled at fewer pixels than texels
    /// would lose the thin strokes of their text. Whole pixels, at least 1 × 1. toDesign maps
    /// touches through whatever size this gives.
    static Size drawingBufferSize(const Size& cssSize, double devicePixelRatio, int maxSide,
                                  const Size& designSize = Size{});

    /// The id of a finger (a Touch's identifier); a new one when `allocate`, else -1 when unknown.
    int fingerId(long identifier, bool allocate);
    void releaseFinger(long identifier);

    /// The steering deflection (-1, 0 or 1) after a key went down or up, when it changed. Each
    /// key counts on its own: letting go of one of two keys held for a side keeps steering.
    std::optional<float> steer(const std::string& key, const std::string& code, bool pressed);
    /// The focus went away: held keys are let go.
    std::optional<float> releaseAll();

    /// -1 (ArrowLeft, A), 1 (ArrowRight, D) or 0, letters by their place on the keyboard (mapKey).
    static int steeringDirection(const std::string& key, const std::string& code);

    bool isMouseDown() const { return _mouseDown; }
    void setMouseDown(bool down) { _mouseDown = down; }

private:
    std::optional<float> update();

    std::map<long, int> _fingers;
    SteeringKeys _keys;
    float _rate = 0.0f;
    bool _mouseDown = false;
};

} // namespace engine
