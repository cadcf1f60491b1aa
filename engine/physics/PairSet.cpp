/*
 * Keeps the keys in one flat power-of-two array where 0 marks a free slot; insert and contains
 * both start at slotOf and step on, wrapping round, until they meet the key or a 0.
 */
#include "engine/physics/PairSet.h"

#include <algorithm>

namespace engine {

void PairSet::clear() {
    std::fill(_slots.begin(), _slots.end(), 0);
    _count = 0;
}

bool PairSet::insert(uint64_t key) {
    // At least half the slots stay free, so every probe meets a 0 and ends: with 32 keys in 64
    // slots, the next insert grows first.
    if ((_count + 1) * 2 > _slots.size()) {
        grow();
    }
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = slotOf(key);; i = (i + 1) & mask) {
        if (_slots[i] == key) {
            return false;
        }
        if (_slots[i] == 0) {
            _slots[i] = key;
            ++_count;
            return true;
        }
    }
}

bool PairSet::contains(uint64_t key) const {
    if (_slots.empty()) {
        return false;
    }
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = slotOf(key);; i = (i + 1) & mask) {
        if (_slots[i] == key) {
            return true;
        }
        if (_slots[i] == 0) {
            return false;
        }
    }
}

void PairSet::grow() {
    std::vector<uint64_t> old;
    old.swap(_slots);
    const std::size_t capacity = std::max<std::size_t>(64, old.size() * 2);
    _slots.assign(capacity, 0);
    // Ends at 64 minus log2 of the capacity, so 64 slots give a shift of 58 and indices 0 to 63.
    _shift = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) {
        --_shift;
    }
    _count = 0;
    for (uint64_t key : old) {
        if (key != 0) {
            insert(key);
        }
    }
}

} // namespace engine
