#pragma once

namespace engine {

/// Intrusive reference count shared by every engine object that the scene graph or a cache owns.
/// A new object starts with one reference held by its creator; release() of the last one deletes it.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    /// Hands one reference to the current autorelease pool, which releases it at the end of the frame.
    Ref* autorelease();
    unsigned getReferenceCount() const { return _referenceCount; }

    /// Number of Ref objects alive in the process; tests use it to find leaks.
    static long getLiveCount();

protected:
    Ref();

private:
    unsigned _referenceCount = 1;
};

} // namespace engine
