/*
 * Counts the references of each object and, in liveRefs, the objects alive; the release that
 * brings a count to zero deletes the object.
 */
#include "engine/base/Ref.h"

#include "engine/base/AutoreleasePool.h"

#include <cassert>

namespace engine {

namespace {
long liveRefs = 0;
}

Ref::Ref() {
    ++liveRefs;
}

Ref::~Ref() {
    --liveRefs;
}

void Ref::retain() {
    assert(_referenceCount > 0);
    ++_referenceCount;
}

// The object may be gone on return, so a caller without another reference must not touch it again.
void Ref::release() {
    assert(_referenceCount > 0);
    if (--_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance()->addObject(this);
    return this;
}

long Ref::getLiveCount() {
    return liveRefs;
}

} // namespace engine
