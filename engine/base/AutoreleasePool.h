#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref;

/// Objects handed over by Ref::autorelease(); the director drains the pool once per frame, so an
/// object created during a frame and not retained by then is freed at the end of that frame.
class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();

    void addObject(Ref* object);
    /// Releases every pooled reference once. Objects autoreleased while draining wait for the next drain.
    void clear();
    bool contains(const Ref* object) const;
    std::size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
    bool _clearing = false;
};

} // namespace engine
