#pragma once

#include <algorithm>

namespace engine {

// Float steps do not add up exactly (30 steps of 1/30 s may fall just short of 1.0); an elapsed
// time this close to a duration counts as having reached it.
inline constexpr float actionTimeEpsilon = 1e-5f;

inline bool reachedDuration(float elapsed, float duration) {
    return elapsed + actionTimeEpsilon >= duration;
}

/// Progress in 0..1 of `elapsed` over `duration`; a zero duration is complete at once.
inline float actionProgress(float elapsed, float duration) {
    if (reachedDuration(elapsed, duration)) {
        return 1.0f;
    }
    return std::clamp(elapsed / duration, 0.0f, 1.0f);
}

} // namespace engine
