#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Scales the node to the given factors.
class ScaleTo : public ScaleTween<ScaleTo> {};

} // namespace engine
