#include "engine/base/AutoreleasePool.h"

#include "engine/base/Ref.h"

#include <algorithm>

namespace engine {

AutoreleasePool* AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return &pool;
}

void AutoreleasePool::addObject(Ref* object) {
    _objects.push_back(object);
}

void AutoreleasePool::clear() {
    if (_clearing) {
        return;
    }
    _clearing = true;
    // A destructor run by release() may autorelease more objects; those land in a fresh list.
    std::vector<Ref*> draining;
    draining.swap(_objects);
    for (Ref* object : draining) {
        object->release();
    }
    _clearing = false;
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

} // namespace engine
