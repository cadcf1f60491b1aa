/*
 * Makes and copies a fade to opacity 255, which FadeTo carries out.
 */
#include "engine/actions/FadeIn.h"

#include "engine/base/Create.h"

namespace engine {

FadeIn* FadeIn::create(float duration) {
    return createObject<FadeIn>(duration);
}

FadeIn* FadeIn::clone() const {
    return finishClone(create(_duration));
}

} // namespace engine
