/*
 * Takes the target off its parent as an action created with zero duration, passing on the clean-up
 * choice.
 */
#include "engine/actions/RemoveSelf.h"

#include "engine/base/Create.h"
#include "engine/scene/Node.h"

namespace engine {

RemoveSelf* RemoveSelf::create(bool cleanup) {
    return createObject<RemoveSelf>(cleanup);
}

bool RemoveSelf::init(bool cleanup) {
    _cleanup = cleanup;
    return initWithDuration(0.0f);
}

RemoveSelf* RemoveSelf::clone() const {
    return finishClone(create(_cleanup));
}

void RemoveSelf::execute() {
    // _target is used unchecked, so the action must have been started.
    _target->removeFromParent(_cleanup);
}

} // namespace engine
