#pragma once

#include <cstdint>
#include <string>

namespace plugins {

/// The online service's leave to play one ranked run: the service picked the seed and fixed the
/// start values the run must be played on. Used once, before it expires.
struct RunTicket {
    std::string id;
    uint32_t seed = 0;
    int level = 0;
    /// A `WeaponType` value.
    int ship = 0;
    /// The "swipe" setting and star balance the run starts with.
    int swipe = 0;
    int starBalance = 0;
    /// Wall-clock seconds when the ticket arrived here, and its lifetime in seconds.
    double receivedAt = 0.0;
    double lifetime = 0.0;
};

} // namespace plugins
