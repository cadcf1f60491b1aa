/*
 * Makes and copies an action that just lets its duration pass, changing nothing.
 */
#include "engine/actions/DelayTime.h"

#include "engine/base/Create.h"

namespace engine {

DelayTime* DelayTime::create(float duration) {
    return createObject<DelayTime>(duration);
}

DelayTime* DelayTime::clone() const {
    return finishClone(create(_duration));
}

} // namespace engine
