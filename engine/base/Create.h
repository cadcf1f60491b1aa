#pragma once

#include <new>
#include <utility>

namespace engine {

/// Two-phase creation: allocate without throwing, run the object's init(args...) and hand the object
/// to the autorelease pool. A failed allocation or init yields nullptr (the object is destroyed).
template <class T, class... Args> T* createObject(Args&&... args) {
    T* object = new (std::nothrow) T();
    if (!object) {
        return nullptr;
    }
    if (!object->init(std::forward<Args>(args)...)) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

} // namespace engine
