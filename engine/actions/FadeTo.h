#pragma once

#include "engine/actions/Tween.h"

namespace engine {

/// Changes the node's opacity to a value.
class FadeTo : public Tween<FadeTo, NodeOpacity> {};

} // namespace engine
