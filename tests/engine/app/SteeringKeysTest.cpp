/*
 * Feeds key presses to the steering keys and checks the direction that comes out: -1, 0 or 1. Each
 * case in the table starts with a fresh SteeringKeys, passes its presses through handle(), or
 * releaseAll() when the focus is lost, and compares getDirection() after every one. The last test
 * pins down sideOf() by itself, because the table uses it to predict what handle() returns.
 */
#include "engine/app/SteeringKeys.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

constexpr KeyCode keyD = static_cast<KeyCode>('D');
constexpr KeyCode keyW = static_cast<KeyCode>('W');

/// A key going down or up; KeyCode::None with `pressed` false stands for the focus going away.
struct Press {
    KeyCode key;
    bool pressed;
};
constexpr Press focusLost{KeyCode::None, false};

TEST(SteeringKeysTest, HeldKeysSteerToTheirSideEachKeyOnItsOwn) {
    struct Case {
        const char* name;
        std::vector<Press> presses;
        /// The direction after each.
        std::vector<int> direction;
    };
    // Two keys on one side do not add up: Right and D together still give 1, and letting go of
    // Right leaves 1 because D is still down.
    const std::vector<Case> cases = {
        {"an arrow held and let go", {{KeyCode::Left, true}, {KeyCode::Left, false}}, {-1, 0}},
        {"A and D as the arrows", {{KeyCode::A, true}, {KeyCode::A, false}, {keyD, true}}, {-1, 0, 1}},
        {"an arrow and its letter held, one let go",
         {{KeyCode::Right, true}, {keyD, true}, {KeyCode::Right, false}, {keyD, false}},
         {1, 1, 1, 0}},
        {"a press repeated is still one key",
         {{KeyCode::A, true}, {KeyCode::A, true}, {KeyCode::A, false}},
         {-1, -1, 0}},
        {"both sides cancel out", {{KeyCode::Left, true}, {keyD, true}, {KeyCode::Left, false}}, {-1, 0, 1}},
        {"other keys do not steer", {{KeyCode::Up, true}, {keyW, true}, {KeyCode::Space, true}}, {0, 0, 0}},
        {"a release alone changes nothing", {{KeyCode::Right, false}, {KeyCode::Left, true}}, {0, -1}},
        {"the focus lost lets every key go",
         {{KeyCode::Left, true}, {KeyCode::A, true}, focusLost, {KeyCode::A, false}, {keyD, true}},
         {-1, -1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are read with the same index below, so unequal lengths have to stop the test
        // here.
        ASSERT_EQ(c.presses.size(), c.direction.size());
        SteeringKeys keys;
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            const Press& p = c.presses[i];
            if (p.key == KeyCode::None) {
                keys.releaseAll();
            } else {
                // The answer tells whether the key is a steering key, not whether the direction
                // changed: a repeated A still returns true.
                EXPECT_EQ(keys.handle(p.key, p.pressed), SteeringKeys::sideOf(p.key) != 0) << "press " << i;
            }
            EXPECT_EQ(keys.getDirection(), c.direction[i]) << "press " << i;
        }
    }
}

TEST(SteeringKeysTest, OnlyTheArrowsAndTheLettersAAndDHaveASide) {
    EXPECT_EQ(SteeringKeys::sideOf(KeyCode::Left), -1);
    EXPECT_EQ(SteeringKeys::sideOf(KeyCode::A), -1);
    EXPECT_EQ(SteeringKeys::sideOf(KeyCode::Right), 1);
    EXPECT_EQ(SteeringKeys::sideOf(keyD), 1);
    for (KeyCode other : {KeyCode::None, KeyCode::Back, KeyCode::Up, KeyCode::Down, keyW,
                          static_cast<KeyCode>('S'), KeyCode::Digit0, KeyCode::Z}) {
        EXPECT_EQ(SteeringKeys::sideOf(other), 0) << static_cast<int>(other);
    }
}

} // namespace
