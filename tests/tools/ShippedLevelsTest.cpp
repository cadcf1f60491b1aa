// The levels the game ships with: clean under lint, each two to four minutes long, and the last one
// a boss level whose boss fights back.
#include "schema/levels_generated.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// status stays -1 when the tool cannot be started or does not exit normally, so a check for 0
// fails in those cases too.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Every path gets a leading space and single quotes, so the result can be put straight after the
// verb in a shell command. The sort is needed because directory_iterator promises no order, and
// the tests number the levels by position.
std::string shippedLevelFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(PYRELITH_SOURCE_DIR "/levels")) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    std::string joined;
    for (const auto& f : files) {
        joined += " '" + f + "'";
    }
    return joined;
}

// Runs one levelc process over all level files at once. stderr is merged into the captured text so
// that a failed expectation can print the tool's own messages.
ToolRun levelc(const std::string& verb) {
    std::string cmd = std::string(PYRELITH_BINARY_DIR "/tools/levelc/levelc ") + verb + shippedLevelFiles() + " 2>&1";
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        return r;
    }
    char buf[4096];
    size_t n;
    // The pipe is drained to its end before pclose waits; a tool with much output would otherwise
    // block on a full pipe.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

TEST(ShippedLevels, LintFindsNothing) {
    ToolRun r = levelc("lint");
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(ShippedLevels, EachLevelLastsTwoToFourMinutes) {
    ToolRun r = levelc("describe");
    ASSERT_EQ(r.status, 0) << r.out;
    // A plain level ends at "level end at T s"; the boss level's playback halts at its end index and
    // goes on only after the fight, so its scripted part is what is measured.
    std::regex endLine(R"((?:level end at|playback halts at) ([0-9.]+) s)");
    std::vector<double> lengths;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), endLine); it != std::sregex_iterator(); ++it) {
        lengths.push_back(std::stod((*it)[1].str()));
    }
    // Fatal on purpose: with no matching lines the loop below would check nothing and the test
    // would pass.
    ASSERT_EQ(lengths.size(), 5u) << r.out;
    for (size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_GE(lengths[i], 120.0) << "level " << i;
        EXPECT_LE(lengths[i], 240.0) << "level " << i;
    }
}

TEST(ShippedLevels, CompiledFileHoldsFiveLevelsEndingWithTheBoss) {
    std::ifstream in(PYRELITH_ASSET_ROOT "/.iap_config", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The accessors follow offsets in the buffer without checking them, so the verifier has to
    // pass before GetTimelines is used.
    flatbuffers::Verifier verifier(bytes.data(), bytes.size());
    ASSERT_TRUE(zelnarok::fbs::VerifyTimelinesBuffer(verifier));
    const auto* timelines = zelnarok::fbs::GetTimelines(bytes.data())->timelines();
    ASSERT_NE(timelines, nullptr);
    ASSERT_EQ(timelines->size(), 5u);

    // Stops one short of the end: with five timelines it visits 0 to 3 and leaves the boss level
    // to the checks below.
    for (flatbuffers::uoffset_t i = 0; i + 1 < timelines->size(); ++i) {
        const auto* level = timelines->Get(i);
        EXPECT_FALSE(level->boss_level()) << "level " << i;
        ASSERT_NE(level->actions(), nullptr);
        // In a plain level the end index equals the action count, so no action lies behind it; the
        // boss level must keep some there.
        EXPECT_EQ(level->end_index(), static_cast<int>(level->actions()->size())) << "level " << i;
    }

    const auto* last = timelines->Get(4);
    EXPECT_TRUE(last->boss_level());
    ASSERT_NE(last->actions(), nullptr);
    ASSERT_LT(last->end_index(), static_cast<int>(last->actions()->size())) << "the boss level needs an epilogue";
    bool fightingBoss = false;
    // Only actions before the end index count, and a single boss with a positive fire interval is
    // enough.
    for (int a = 0; a < last->end_index(); ++a) {
        const auto* action = last->actions()->Get(a);
        fightingBoss |= action->breakable() == zelnarok::fbs::BreakableType::Boss && action->fire_interval() > 0;
    }
    EXPECT_TRUE(fightingBoss);
}
