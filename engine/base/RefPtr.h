/*
 * Ties one reference of a Ref to the life of a pointer variable: copies add a reference, moves
 * pass it on, and reset() gives it back.
 */
#pragma once

#include <cstddef>
#include <utility>

namespace engine {

/// Owning pointer to a Ref: retains on copy from a raw pointer, releases when reset or destroyed.
template <class T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Adds a reference and leaves the creator's own in place, so a new object goes from 1 to 2.
    RefPtr(T* object) : _ptr(object) {
        if (_ptr) {
            _ptr->retain();
        }
    }
    RefPtr(const RefPtr& other) : RefPtr(other._ptr) {}
    RefPtr(RefPtr&& other) noexcept : _ptr(std::exchange(other._ptr, nullptr)) {}
    template <class U> RefPtr(const RefPtr<U>& other) : RefPtr(other.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& other) {
        reset(other._ptr);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            // Both pointers have their new values before the old object is released, so a
            // destructor that reaches them finds no stale pointer.
            T* old = std::exchange(_ptr, std::exchange(other._ptr, nullptr));
            if (old) {
                old->release();
            }
        }
        return *this;
    }
    RefPtr& operator=(T* object) {
        reset(object);
        return *this;
    }

    // Retaining before releasing keeps the object alive when it is the one already held: a count
    // of 1 goes to 2 and back, not to 0.
    void reset(T* object = nullptr) {
        if (object) {
            object->retain();
        }
        T* old = std::exchange(_ptr, object);
        if (old) {
            old->release();
        }
    }

    T* get() const { return _ptr; }
    T* operator->() const { return _ptr; }
    T& operator*() const { return *_ptr; }
    explicit operator bool() const { return _ptr != nullptr; }
    operator T*() const { return _ptr; }

private:
    T* _ptr = nullptr;
};

} // namespace engine
