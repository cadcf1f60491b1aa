#pragma once

#include <cstdint>
#include <random>

namespace engine {

/// The process-wide 32-bit Mersenne Twister; seeding it makes a run reproducible.
class Random {
public:
    static Random& shared();

    void seed(uint32_t value);
    uint32_t next() { return _engine(); }
    /// Uniform in [0, 1), from the top 24 bits so the result is the same on every platform.
    float nextFloat() { return static_cast<float>(_engine() >> 8) * (1.0f / 16777216.0f); }
    /// Uniform in [lo, hi] inclusive; lo > hi yields lo.
    int nextInt(int lo, int hi);
    /// Uniform in [lo, hi).
    float nextFloat(float lo, float hi) { return lo + (hi - lo) * nextFloat(); }
    std::mt19937& generator() { return _engine; }

private:
    std::mt19937 _engine{5489u};
};

} // namespace engine
