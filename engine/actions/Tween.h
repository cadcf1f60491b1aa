#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/base/Color3B.h"
#include "engine/base/Create.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Node.h"

#include <cmath>
#include <cstdint>

namespace engine {

/// What every tween of one node property shares: the value the node has when the action starts,
/// the change worked out from it and the action's parameter then, and the value at progress t
/// written back on every step.
///
/// `Property` reads and writes the node's value (`get`, `set`), gives the value at progress t of a
/// change (`at`) and the change that ends at a value (`difference`). `Self` is the action itself:
/// its `changeFrom(start, parameter)` says what the parameter means; by default it is the end value
/// (the "to" tweens), and a clone is one of its own kind.
template <class Self, class Property, class Param = typename Property::Value>
class Tween : public ActionInterval {
public:
    using Value = typename Property::Value;
    using Change = typename Property::Change;

    /// The tween of `duration` seconds with `parameter`; null when it cannot be made.
    static Self* create(float duration, const Param& parameter) {
        return createObject<Self>(duration, parameter);
    }
    bool init(float duration, const Param& parameter) {
        _param = parameter;
        return initWithDuration(duration);
    }
    ActionInterval* clone() const override { return finishClone(createObject<Self>(_duration, _param)); }
    void startWithTarget(Node* target) override {
        ActionInterval::startWithTarget(target);
        _start = Property::get(*target);
        _change = Self::changeFrom(_start, _param);
    }
    void update(float t) override {
        if (_target) {
            Property::set(*_target, Property::at(_start, _change, t));
        }
    }

    /// The parameter is where the tween ends.
    static Change changeFrom(const Value& start, const Param& end) {
        return Property::difference(end, start);
    }

protected:
    Param _param{};
    Value _start{};
    Change _change{};
};

/// A value that changes in a straight line: at progress t, start + change x t.
template <class T> struct Linear {
    using Value = T;
    using Change = T;
    static T at(const T& start, const T& change, float t) { return start + change * t; }
    static T difference(const T& end, const T& start) { return end - start; }
};

/// The node's scale on both axes (x, y).
struct NodeScale : Linear<Vec2> {
    static Vec2 get(const Node& node) { return {node.getScaleX(), node.getScaleY()}; }
    static void set(Node& node, const Vec2& scale) { node.setScale(scale.x, scale.y); }
};

/// The node's position in its parent.
struct NodePosition : Linear<Vec2> {
    static Vec2 get(const Node& node) { return node.getPosition(); }
    static void set(Node& node, const Vec2& position) { node.setPosition(position); }
};

/// The node's rotation in degrees, clockwise.
struct NodeRotation : Linear<float> {
    static float get(const Node& node) { return node.getRotation(); }
    static void set(Node& node, float degrees) { node.setRotation(degrees); }
};

/// The node's opacity, 0 to 255; the steps in between are rounded to the nearest.
struct NodeOpacity {
    using Value = uint8_t;
    using Change = float;
    static Value get(const Node& node) { return node.getOpacity(); }
    static void set(Node& node, uint8_t opacity) { node.setOpacity(opacity); }
    static Value at(uint8_t start, float change, float t) {
        return static_cast<uint8_t>(std::lround(static_cast<float>(start) + change * t));
    }
    static Change difference(uint8_t end, uint8_t start) {
        return static_cast<float>(end) - static_cast<float>(start);
    }
};

/// The node's colour; each channel's steps are rounded to the nearest.
struct NodeColor {
    using Value = Color3B;
    struct Change {
        float r = 0.0f, g = 0.0f, b = 0.0f;
    };
    static Value get(const Node& node) { return node.getColor(); }
    static void set(Node& node, const Color3B& color) { node.setColor(color); }
    static Value at(const Color3B& start, const Change& change, float t) {
        return {NodeOpacity::at(start.r, change.r, t), NodeOpacity::at(start.g, change.g, t),
                NodeOpacity::at(start.b, change.b, t)};
    }
    static Change difference(const Color3B& end, const Color3B& start) {
        return {NodeOpacity::difference(end.r, start.r), NodeOpacity::difference(end.g, start.g),
                NodeOpacity::difference(end.b, start.b)};
    }
};

/// A tween of the node's scale, given one factor for both axes or one for each.
template <class Self> class ScaleTween : public Tween<Self, NodeScale> {
public:
    static Self* create(float duration, float factor) { return create(duration, factor, factor); }
    static Self* create(float duration, float factorX, float factorY) {
        return createObject<Self>(duration, Vec2{factorX, factorY});
    }
};

} // namespace engine
