// The platform seam: one table installs every part at once, the core's own where a part is left
// empty, and a scope puts back what was in place before it, whoever had put it there.
#include "engine/app/Platform.h"
#include "engine/app/Director.h"
#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SystemServices.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/render/TextRasterizer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

struct FakeText : TextRasterizer {
    bool render(const std::string&, int, const std::string&, Alignment, Image&) override { return true; }
};

struct FakeSystem : SystemServices {
    bool openURL(const std::string&) override { return true; }
    bool setClipboardText(const std::string&) override { return true; }
    std::string getClipboardText() override { return "fake"; }
};

/// The operating system's calls, keeping the paths it was told were written.
struct WatchedFiles : FileSystem {
    void wrote(const std::string& fullPath) override { written.push_back(fullPath); }
    std::vector<std::string> written;
};

} // namespace

TEST(PlatformTest, OneInstallPutsEveryPartInPlaceAndTheScopePutsBackWhatWasThere) {
    const Platform before = Platform::current();
    FileUtils* files = FileUtils::getInstance();
    const std::string dataBefore = files->getWritablePath();
    testfiles::TempFolder data;
    HeadlessBackend backend(Size{540, 960});
    FakeText text;
    RecordingAudioEngine audio;
    FakeSystem system;
    WatchedFiles calls;
    {
        const Platform::Scope installed({.backend = &backend,
                                         .text = &text,
                                         .audio = &audio,
                                         .system = &system,
                                         .files = &calls,
                                         .dataFolder = data.path()});
        EXPECT_EQ(TextRasterizer::getInstance(), &text);
        EXPECT_EQ(Audio::getInstance(), &audio);
        EXPECT_EQ(SystemServices::getInstance()->getClipboardText(), "fake");
        EXPECT_EQ(Director::getInstance()->getBackend(), &backend);
        EXPECT_EQ(Director::getInstance()->getRenderer(), &backend.getRenderer());
        EXPECT_EQ(files->getWritablePath(), data.path() + "/");
        // A file written goes through the platform's calls, which are told of it.
        const std::string saved = files->getWritablePath() + "saved.txt";
        ASSERT_TRUE(files->writeStringToFile(saved, "kept"));
        EXPECT_EQ(calls.written, std::vector<std::string>{saved});

        // A part left empty is the core's own; one already in place stays with a copy of current().
        Director::getInstance()->setRenderer(nullptr);
        Platform fewer = Platform::current();
        fewer.audio = nullptr;
        Platform::install(fewer);
        EXPECT_NE(Audio::getInstance(), &audio);
        EXPECT_EQ(TextRasterizer::getInstance(), &text);
        EXPECT_EQ(&files->getFileSystem(), &calls);
        EXPECT_EQ(Director::getInstance()->getRenderer(), nullptr) << "the same backend keeps its renderer";
    }
    EXPECT_EQ(TextRasterizer::getInstance(), before.text);
    EXPECT_EQ(Audio::getInstance(), before.audio);
    EXPECT_EQ(SystemServices::getInstance(), before.system);
    EXPECT_EQ(&files->getFileSystem(), before.files);
    EXPECT_EQ(Director::getInstance()->getBackend(), before.backend);
    files->setWritablePath(dataBefore);
}
