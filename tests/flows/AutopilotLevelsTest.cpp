// The autopilot flying the real levels of the build, seed after seed, in this process.
#include "tests/flows/AutopilotFlight.h"

#include <cstdio>

using namespace autopilottest;

namespace {

constexpr int seedCount = 10;
constexpr int requiredCompletions = 8;

class AutopilotLevelsTest : public ::testing::TestWithParam<int> {};

// The machine gun is the ship a new player starts with.
TEST_P(AutopilotLevelsTest, CompletesTheLevelWithoutLosingTheLastShipForMostSeeds) {
    const int level = GetParam();
    int completions = 0;
    for (uint32_t seed = 1; seed <= seedCount; ++seed) {
        const Flight flight = fly(level, WeaponType::MachineGun, seed);
        EXPECT_TRUE(flight.reachedResults) << "level " << level << " seed " << seed;
        completions += completed(flight) ? 1 : 0;
        std::printf("level %d seed %u: distance %d, lives %d, score %lld, final %lld, stars %d\n", level + 1,
                    seed, flight.distance, flight.lives, static_cast<long long>(flight.score),
                    static_cast<long long>(flight.finalScore), flight.stars);
    }
    EXPECT_GE(completions, requiredCompletions) << "level " << level;
}

INSTANTIATE_TEST_SUITE_P(FirstThreeLevels, AutopilotLevelsTest, ::testing::Values(0, 1, 2));

TEST(AutopilotBossTest, ReachesTheBossOfTheFifthLevel) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        const Flight flight = fly(4, WeaponType::MachineGun, seed);
        EXPECT_TRUE(flight.sawBoss) << "seed " << seed;
        EXPECT_TRUE(flight.reachedResults) << "seed " << seed;
    }
}

TEST(AutopilotDeterminismTest, SameSeedFliesTheSameRunAndAnotherSeedAnotherOne) {
    const Flight first = fly(1, WeaponType::ThreeWay, 7);
    const Flight again = fly(1, WeaponType::ThreeWay, 7);
    EXPECT_EQ(first.frames, again.frames);
    EXPECT_EQ(first.score, again.score);
    EXPECT_EQ(first.lives, again.lives);
    EXPECT_EQ(first.stars, again.stars);
    EXPECT_EQ(first.stateHash, again.stateHash);
    const Flight other = fly(1, WeaponType::ThreeWay, 8);
    EXPECT_TRUE(other.frames != first.frames || other.score != first.score || other.stars != first.stars);
    EXPECT_NE(other.stateHash, first.stateHash);
}

// The state of a fixed run after a fixed number of steps, pinned: a change that moves it changes
// what the game does (or what the autopilot does), and says so when it updates the value.
TEST(AutopilotDeterminismTest, AFixedRunEndsInThePinnedState) {
    constexpr uint64_t pinned = 0x48ac59ce0f179d9aull;
    const Flight flight = fly(0, WeaponType::MachineGun, 1, 40.0);
    ASSERT_FALSE(flight.reachedResults) << "the run is to be cut in the middle of the level";
    EXPECT_EQ(flight.frames, 2400u);
    EXPECT_GT(flight.score, 0) << "by then the ship has shot breakables down";
    EXPECT_EQ(flight.stateHash, pinned) << std::hex << "0x" << flight.stateHash;
}

} // namespace
