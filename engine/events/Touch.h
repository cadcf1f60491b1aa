#pragma once

#include "engine/base/Vec2.h"

namespace engine {

/// One finger (or the mouse), in world points of the design area.
class Touch {
public:
    Touch() = default;
    Touch(int id, const Vec2& location)
        : _id(id), _location(location), _previous(location), _start(location) {}

    int getId() const { return _id; }
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }

    void moveTo(const Vec2& location) {
        _previous = _location;
        _location = location;
    }

private:
    int _id = 0;
    Vec2 _location;
    Vec2 _previous;
    Vec2 _start;
};

} // namespace engine
