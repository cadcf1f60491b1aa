#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Moves the node in a straight line to a position.
class MoveTo : public Tween<MoveTo, NodePosition> {};

} // namespace engine
