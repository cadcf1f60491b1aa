// The difficulty curve of the shipped levels, coarsely: a few seeds of the autopilot at each
// human skill, with wide margins, so that a level change that makes the first level brutal or the
// last one trivial fails here. bench/curve (`levelc check --skill all` on held-out seeds) measures
// it finely.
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

// Measured on 100 held-out seeds a cell (levels/README.md): novice clears 100, 89, 50, 29 and 10 %
// of the five levels; casual 100, 100, 99, 95 and 76 %; expert 100 % of every level, losing
// 0.01 ships a run in level 1 up to 0.31 in level 5. The bounds are wide: a few seeds a cell.
const CurvePoint curve[] = {
    {"NoviceClearsTheFirstLevel", AutopilotSkillLevel::Novice, 0, 4, 3, 4, 0.0, 3.0},
    {"NoviceOftenClearsTheSecondLevel", AutopilotSkillLevel::Novice, 1, 4, 2, 4, 0.0, 3.5},
    {"NoviceLosesShipsInTheFourthLevel", AutopilotSkillLevel::Novice, 3, 2, 0, 2, 1.5, 4.0},
    {"CasualClearsTheThirdLevel", AutopilotSkillLevel::Casual, 2, 4, 3, 4, 0.0, 3.0},
    {"CasualSometimesBeatsTheBoss", AutopilotSkillLevel::Casual, 4, 6, 2, 6, 0.3, 4.0},
    {"ExpertClearsTheFirstLevelUnscathed", AutopilotSkillLevel::Expert, 0, 3, 3, 3, 0.0, 0.7},
    {"ExpertClearsTheFourthLevel", AutopilotSkillLevel::Expert, 3, 3, 2, 3, 0.0, 2.0},
    {"ExpertBeatsTheBoss", AutopilotSkillLevel::Expert, 4, 3, 2, 3, 0.0, 3.0},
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
