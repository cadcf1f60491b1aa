/*
 * Makes and copies a fade to opacity 0, which FadeTo carries out.
 */
#include "engine/actions/FadeOut.h"

#include "engine/base/Create.h"

namespace engine {

FadeOut* FadeOut::create(float duration) {
    return createObject<FadeOut>(duration);
}

FadeOut* FadeOut::clone() const {
    return finishClone(create(_duration));
}

} // namespace engine
