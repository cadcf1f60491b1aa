/*
 * A small colour value that can be built and compared at compile time.
 */
#pragma once

#include <cstdint>

namespace engine {

/// An opaque colour, 8 bits per channel.
struct Color3B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;

    constexpr Color3B() = default;
    constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    // Defined through == so that the two cannot disagree.
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    // The named colours are functions because a constexpr member of the struct's own type cannot
    // be defined while the type is incomplete.
    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
    static constexpr Color3B red() { return {255, 0, 0}; }
    static constexpr Color3B green() { return {0, 255, 0}; }
    static constexpr Color3B blue() { return {0, 0, 255}; }
    static constexpr Color3B yellow() { return {255, 255, 0}; }
};

} // namespace engine
