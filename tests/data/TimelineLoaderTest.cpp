/*
 * Checks that TimelineLoader reads levels from a FlatBuffers file and refuses files that are
 * damaged, missing or too large. threeLevels() builds a valid file in memory; the bad variants are
 * made by altering its bytes, and install() writes the result where the loader looks for it. After
 * a load, getTimeline() picks a level by Config's currentLevel or by an index given to it. Loader,
 * Config and file paths are process-wide, so SetUp resets them before each test.
 */
#include "src/data/TimelineLoader.h"
#include "engine/platform/FileUtils.h"
#include "schema/levels_generated.h"
#include "src/data/Config.h"
#include "tests/support/TempFolder.h"

#include <cstring>
#include <gtest/gtest.h>

#include <filesystem>

using namespace zelnarok::fbs;
using testfiles::TempFolder;
using testfiles::writeFile;

namespace {

class TimelineLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setAssetRoot(tmp.path());
        engine::FileUtils::getInstance()->setSearchPaths({});
        engine::FileUtils::getInstance()->setWritablePath(tmp / "data");
        Config::getInstance()->reopen();
        loader = TimelineLoader::getInstance();
        // The loader is shared by all tests: without this, levels from an earlier one could still
        // be there when a failed load is expected to leave none.
        loader->unload();
    }
    void install(const std::vector<uint8_t>& bytes) { writeFile(tmp / TimelineLoader::fileName, bytes); }

    TempFolder tmp;
    TimelineLoader* loader = nullptr;
};

// Three levels: an ordinary one, one with an empty Action and an out-of-enum type, one with neither
// actions nor end_index.
std::vector<uint8_t> threeLevels() {
    flatbuffers::FlatBufferBuilder b;
    // Strings, actions and vectors are each created before the table that refers to them, since
    // FlatBuffers does not allow building one inside another.
    auto name = b.CreateString("wave");
    std::vector<flatbuffers::Offset<Action>> first = {
        CreateAction(b, 2.5f, ActionType::Line, 0, 0, 0, false, 0, 4.0f, 0.5f, 1.1f, 0.5f, -0.1f, 0,
                     BreakableType::Ufo1, 3, BonusType::Star, ColorType::Cyan),
        CreateAction(b, 0, ActionType::RandomVariable, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0,
                     BreakableType::Meteoroid, 0, BonusType::Star, ColorType::White, false, 0, name, 0, 3),
    };
    auto t0 = CreateTimeline(b, b.CreateVector(first), 2, false);
    // Finished with no field set, so each getter has to fall back on the schema's default.
    ActionBuilder empty(b);
    auto emptyAction = empty.Finish();
    auto odd = CreateAction(b, 1.0f, static_cast<ActionType>(20));
    std::vector<flatbuffers::Offset<Action>> second = {emptyAction, odd};
    auto t1 = CreateTimeline(b, b.CreateVector(second), 1, true);
    TimelineBuilder bare(b);
    auto t2 = bare.Finish();
    b.Finish(CreateTimelines(b, b.CreateVector(std::vector<flatbuffers::Offset<Timeline>>{t0, t1, t2})));
    // Copied out because the builder frees its buffer on return.
    return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

TEST_F(TimelineLoaderTest, LoadsLevelsAndReadsAbsentFieldsAsDefaults) {
    install(threeLevels());
    ASSERT_TRUE(loader->load());
    EXPECT_EQ(loader->getNbLevels(), 3);

    // With no argument the level comes from Config's currentLevel, expected to be 0 after the
    // reopen in SetUp.
    const Timeline* t0 = loader->getTimeline();
    ASSERT_NE(t0, nullptr);
    EXPECT_EQ(t0->end_index(), 2);
    EXPECT_FLOAT_EQ(t0->actions()->Get(0)->wait(), 2.5f);
    EXPECT_EQ(t0->actions()->Get(0)->breakable(), BreakableType::Ufo1);
    EXPECT_EQ(t0->actions()->Get(1)->variable()->str(), "wave");
    EXPECT_EQ(t0->actions()->Get(1)->count(), 3);

    Config::getInstance()->currentLevel = 1;
    const Timeline* t1 = loader->getTimeline();
    ASSERT_NE(t1, nullptr);
    EXPECT_TRUE(t1->boss_level());
    const Action* empty = t1->actions()->Get(0);
    EXPECT_EQ(empty->type(), ActionType::Wait);
    EXPECT_EQ(empty->wait(), 0.0f);
    EXPECT_EQ(empty->variable(), nullptr);
    // An enum value the schema does not know is no reason to refuse the file: it loads and comes
    // back as the number 20, so code that switches on the type must expect such values.
    EXPECT_EQ(static_cast<int>(t1->actions()->Get(1)->type()), 20);

    Config::getInstance()->currentLevel = 2;
    const Timeline* t2 = loader->getTimeline();
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->actions(), nullptr);
    EXPECT_EQ(t2->end_index(), 0);
    EXPECT_FALSE(t2->boss_level());

    // Indexes that are not levels of the file give no timeline instead of reading past the buffer.
    for (int level : {3, -1, 100}) {
        // The file has levels 0 to 2, so 3 is the first index past the end.
        Config::getInstance()->currentLevel = level;
        EXPECT_EQ(loader->getTimeline(), nullptr) << level;
    }
}

std::vector<uint8_t> withUnterminatedVariable() {
    auto v = threeLevels();
    const char needle[] = "wave";
    // Searches for the four letters only; it[4] is then the byte right after them.
    auto it = std::search(v.begin(), v.end(), needle, needle + 4);
    EXPECT_NE(it, v.end());
    it[4] = 'x'; // the terminating zero
    return v;
}

std::vector<uint8_t> withRootOutside() {
    auto v = threeLevels();
    // A FlatBuffer starts with a four-byte offset to its root table; this one points 64 bytes past
    // the end of the file.
    uint32_t offset = static_cast<uint32_t>(v.size()) + 64;
    std::memcpy(v.data(), &offset, 4);
    return v;
}

struct BadLevelFile {
    const char* name;
    std::vector<uint8_t> bytes;
};

// GoogleTest finds this by its name and prints the case's name instead of its bytes.
void PrintTo(const BadLevelFile& f, std::ostream* os) {
    *os << f.name;
}

// TimelineLoaderTest is already a Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BadLevelFileTest : public TimelineLoaderTest, public ::testing::WithParamInterface<BadLevelFile> {};

TEST_P(BadLevelFileTest, FailsToLoad) {
    install(GetParam().bytes);
    EXPECT_FALSE(loader->load());
    EXPECT_EQ(loader->getNbLevels(), 0);
    EXPECT_EQ(loader->getTimeline(), nullptr);
}

// Three bytes are too few even for the root offset. The names become part of the test names, so
// they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadLevelFileTest,
                         ::testing::Values(BadLevelFile{"empty", {}}, BadLevelFile{"three_bytes", {12, 0, 0}},
                                           BadLevelFile{"root_outside", withRootOutside()},
                                           BadLevelFile{"unterminated_variable", withUnterminatedVariable()},
                                           BadLevelFile{"truncated",
                                                        [] {
                                                            auto v = threeLevels();
                                                            // The builder fills its buffer from the back, so
                                                            // "wave", created first, lies at the end; the nine
                                                            // bytes cut off take its letters and terminating
                                                            // zero with them.
                                                            v.resize(v.size() - 9);
                                                            return v;
                                                        }()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimelineLoaderTest, MissingFileFailsAndIsReported) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(loader->load());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(TimelineLoader::fileName), std::string::npos) << err;
    EXPECT_EQ(loader->getNbLevels(), 0);
}

// A level file is a few tens of KB: one past the cap is refused unread, with its name and reason.
TEST_F(TimelineLoaderTest, AFileLargerThanTheCapIsRefusedUnread) {
    install(threeLevels());
    // Growing the file adds zeros after levels that are valid in themselves, so only the size, one
    // byte over the cap, can make the load fail.
    std::filesystem::resize_file(tmp / TimelineLoader::fileName, TimelineLoader::maxFileSize + 1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(loader->load());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("larger than"), std::string::npos) << err;
    EXPECT_EQ(loader->getNbLevels(), 0);
}

// The level file the build assembles from levels/*.json.
TEST_F(TimelineLoaderTest, ShippedLevelFileLoads) {
    // Replaces the temporary asset root set in SetUp, so the real file is read.
    engine::FileUtils::getInstance()->setAssetRoot(PYRELITH_ASSET_ROOT);
    ASSERT_TRUE(loader->load());
    ASSERT_GE(loader->getNbLevels(), 1);
    ASSERT_LE(loader->getNbLevels(), 5);
    for (int level = 0; level < loader->getNbLevels(); ++level) {
        const Timeline* t = loader->getTimeline(level);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->actions(), nullptr);
        EXPECT_GT(t->end_index(), 0);
        // end_index may equal the number of actions, one past the last index, but not exceed it.
        EXPECT_LE(t->end_index(), static_cast<int>(t->actions()->size()));
    }
}

} // namespace
