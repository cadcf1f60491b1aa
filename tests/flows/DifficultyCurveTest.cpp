// The difficulty curve of the shipped levels, coarsely: a few seeds of the autopilot at each
// human skill, with wide margins, so that a level change that makes the first level brutal or the
// last one trivial fails here. `levelc check --skill all --seeds 20` measures it finely.
#include "tests/flows/AutopilotFlight.h"

#include <cstdio>

using namespace autopilottest;

namespace {

struct CurvePoint {
    const char* what;
    AutopilotSkillLevel skill;
    /// 0 is the first level.
    int level;
    int seeds;
    /// Completions without a continue, out of `seeds`.
    int minClean;
    int maxClean;
    /// Ships lost a run, on average.
    double minLost;
    double maxLost;
};

std::ostream& operator<<(std::ostream& out, const CurvePoint& point) {
    return out << point.what;
}

// Measured with 20 seeds and the four ships (levels/README.md): novice completes level 1 in 95 %
// of runs and loses 4.0 ships in level 3; casual completes levels 1 and 2 every time and beats the
// boss in 70 %; expert completes 95 to 100 % of every level, losing 0 ships a run in level 1 and
// 1.35 in level 5.
const CurvePoint curve[] = {
    {"NoviceCompletesTheFirstLevel", AutopilotSkillLevel::Novice, 0, 4, 3, 4, 0.0, 3.0},
    {"NoviceLosesShipsInTheThirdLevel", AutopilotSkillLevel::Novice, 2, 2, 0, 2, 1.0, 4.0},
    {"CasualCompletesTheFirstLevel", AutopilotSkillLevel::Casual, 0, 4, 3, 4, 0.0, 2.0},
    {"CasualCompletesTheSecondLevel", AutopilotSkillLevel::Casual, 1, 4, 3, 4, 0.0, 3.0},
    {"CasualSometimesBeatsTheBoss", AutopilotSkillLevel::Casual, 4, 6, 1, 5, 1.0, 4.0},
    {"ExpertCompletesTheFirstLevelUnscathed", AutopilotSkillLevel::Expert, 0, 3, 2, 3, 0.0, 0.7},
    {"ExpertCompletesTheThirdLevel", AutopilotSkillLevel::Expert, 2, 3, 2, 3, 0.0, 3.0},
    {"ExpertBeatsTheBossAtAPrice", AutopilotSkillLevel::Expert, 4, 3, 2, 3, 0.6, 4.0},
};

class DifficultyCurveTest : public ::testing::TestWithParam<CurvePoint> {};

TEST_P(DifficultyCurveTest, HoldsWithinItsMargins) {
    const CurvePoint& point = GetParam();
    int clean = 0;
    int lost = 0;
    for (int seed = 1; seed <= point.seeds; ++seed) {
        // Seed S flies ship (S - 1) mod 4, as levelc check does.
        const auto weapon = static_cast<WeaponType>((seed - 1) % 4);
        const Flight flight = fly(point.level, weapon, static_cast<uint32_t>(seed), 600.0, point.skill);
        EXPECT_TRUE(flight.reachedResults) << "seed " << seed;
        clean += completed(flight) ? 1 : 0;
        lost += flight.shipsLost;
        std::printf("%s level %d seed %d: distance %d, won %d, ships lost %d, continued %d\n",
                    autopilotSkill(point.skill).name, point.level + 1, seed, flight.distance, flight.won ? 1 : 0,
                    flight.shipsLost, flight.continued ? 1 : 0);
    }
    const double meanLost = static_cast<double>(lost) / point.seeds;
    EXPECT_GE(clean, point.minClean);
    EXPECT_LE(clean, point.maxClean);
    EXPECT_GE(meanLost, point.minLost);
    EXPECT_LE(meanLost, point.maxLost);
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, DifficultyCurveTest, ::testing::ValuesIn(curve),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
