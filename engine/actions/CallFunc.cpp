#include "engine/actions/CallFunc.h"

#include "engine/base/Create.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> fn) {
    return createObject<CallFunc>(std::move(fn));
}

bool CallFunc::init(std::function<void()> fn) {
    _fn = std::move(fn);
    return initWithDuration(0.0f);
}

CallFunc* CallFunc::clone() const {
    return finishClone(create(_fn));
}

void CallFunc::execute() {
    if (_fn) {
        // The function may stop this action (and release the last other reference to it).
        auto fn = _fn;
        fn();
    }
}

} // namespace engine
