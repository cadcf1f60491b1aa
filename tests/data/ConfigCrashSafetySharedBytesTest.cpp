// A progress image whose writable numbers share bytes with the buffer's own structure verifies, yet
// the first change in place breaks it and the next save would write a file that no longer loads.
// Such images are refused like any bad file; the inputs the fuzzer found are replayed here.
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "schema/progress_generated.h"
#include "src/data/Config.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using testfiles::readFile;
using testfiles::TempFolder;

namespace {

std::vector<std::string> progressInputs() {
    std::vector<std::string> files;
    for (const char* dir : {"corpus/progress_file", "corpus/cloud_save", "regressions/progress_file"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(
                 std::string(PYRELITH_SOURCE_DIR) + "/tests/fuzz/" + dir, ec)) {
            files.push_back(e.path().string());
        }
    }
    return files;
}

bool valid(const std::string& bytes) {
    return Config::isValidProgress(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

class SharedBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setWritablePath(tmp.path());
        engine::Settings::getInstance()->reload();
        config = Config::getInstance();
        config->reopen();
        config->loadFbs();
        image.assign(reinterpret_cast<const char*>(config->getConfBytes()), config->getConfSize());
    }
    TempFolder tmp;
    Config* config = nullptr;
    std::string image; // the default progress as written
};

// Points the vtable entry of one field at another place of the default image.
std::string moveField(std::string image, int fieldIndex, uint16_t tableOffset) {
    const uint32_t table = static_cast<uint8_t>(image[0]) | static_cast<uint8_t>(image[1]) << 8;
    const int32_t back = static_cast<int32_t>(static_cast<uint8_t>(image[table]) |
                                              static_cast<uint8_t>(image[table + 1]) << 8);
    const size_t entry = table - static_cast<size_t>(back) + 4 + 2 * static_cast<size_t>(fieldIndex);
    image[entry] = static_cast<char>(tableOffset & 0xFF);
    image[entry + 1] = static_cast<char>(tableOffset >> 8);
    return image;
}

TEST_F(SharedBytesTest, NumbersOnTheBuffersStructureAreRefused) {
    ASSERT_TRUE(valid(image));
    // The default table holds the vector offsets at 8, 12 and 16: a number placed on one of them
    // would move that vector with every change.
    const std::string starsOnAnOffset = moveField(image, 0, 8);
    const std::string changeOnAnOffset = moveField(image, 1, 14);
    ASSERT_NE(starsOnAnOffset, image);
    for (const std::string& bad : {starsOnAnOffset, changeOnAnOffset}) {
        EXPECT_FALSE(valid(bad));
        EXPECT_FALSE(
            config->setConfData(reinterpret_cast<const uint8_t*>(bad.data()), static_cast<int>(bad.size())));
        testfiles::writeFile(config->getFilePath(), bad);
        config->reopen();
        config->loadFbs();
        // Each bad file kept aside gets a name of its own.
        const std::string aside = config->getFilePath() + Config::corruptSuffix +
                                  (bad == starsOnAnOffset ? "" : ".2");
        EXPECT_EQ(readFile(aside), bad);
        EXPECT_TRUE(valid(readFile(config->getFilePath())));
    }
}

TEST_F(SharedBytesTest, EveryAcceptedInputStaysValidThroughEveryWriter) {
    const std::vector<std::string> inputs = progressInputs();
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs) {
        SCOPED_TRACE(path);
        const std::string bytes = readFile(path);
        if (!config->setConfData(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<int>(bytes.size()))) {
            continue;
        }
        config->updateX(-1234);
        for (int level = 0; level < Config::entryCount; ++level) {
            config->updateLe(level, level % 2);
            config->updateBs(level, -1 - level * 1000003);
        }
        EXPECT_TRUE(Config::isValidProgress(config->getConfBytes(), config->getConfSize()));
        for (int level = 0; level < Config::entryCount; ++level) {
            EXPECT_EQ(config->getLe(level), level % 2 != 0);
            EXPECT_EQ(config->getBs(level), -1 - level * 1000003);
        }
        EXPECT_EQ(config->getEmag()->stars_change(), -1234);
    }
}

} // namespace
