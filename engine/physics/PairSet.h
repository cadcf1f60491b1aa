#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

/// A set of non-zero 64-bit keys (pairs of body ids) with open addressing: the world rebuilds one
/// every step, so inserting and clearing must cost next to nothing.
class PairSet {
public:
    /// Empties the set, keeping its memory.
    void clear();
    /// True when the key was not in the set yet.
    bool insert(uint64_t key);
    bool contains(uint64_t key) const;
    std::size_t size() const { return _count; }

private:
    std::size_t slotOf(uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> _shift);
    }
    void grow();

    std::vector<uint64_t> _slots;
    std::size_t _count = 0;
    unsigned _shift = 64;
};

} // namespace engine
