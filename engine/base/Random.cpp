#include "engine/base/Random.h"

namespace engine {

Random& Random::shared() {
    static Random instance;
    return instance;
}

void Random::seed(uint32_t value) {
    _engine.seed(value);
}

int Random::nextInt(int lo, int hi) {
    if (hi <= lo) {
        return lo;
    }
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    // Multiply-shift keeps the mapping exact and portable (no distribution object involved).
    return static_cast<int>(lo + static_cast<int64_t>((static_cast<uint64_t>(_engine()) * span) >> 32));
}

} // namespace engine
