/*
 * Follows a run from its scenes to the JSON report. A `RunMonitor` watches the director while the
 * harness steps it, writes each scene and its start time into the `RunReport`, and can end the run
 * at a step limit. The other tests fill the report by hand and parse `toJson` to check names,
 * rounding and the parts that may be absent. The report is a singleton, so the fixture clears it
 * before and after each test.
 */
#include "src/app/RunMonitor.h"

#include "src/app/BootLayer.h"
#include "src/app/RunReport.h"
#include "src/scenes/PrivacyScene.h"
#include "tests/app/BootFixture.h"

#include <rapidjson/document.h>

namespace apptest {
namespace {

class RunMonitorTest : public BootFixture {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        // Comes after the base set-up, so anything reported while the fixture was built is dropped
        // too.
        RunReport::getInstance()->clear();
    }
    void TearDown() override {
        RunReport::getInstance()->clear();
        BootFixture::TearDown();
    }
};

// A scene made by `createScene` is named after the class it was made for, while a bare scene falls
// back to "Scene".
TEST_F(RunMonitorTest, NamesAScenesContentByItsClass) {
    engine::RefPtr<engine::Scene> boot(BootLayer::createScene());
    engine::RefPtr<engine::Scene> privacy(PrivacyScene::createScene());
    engine::RefPtr<engine::Scene> plain(engine::Scene::create());
    EXPECT_EQ(RunMonitor::sceneName(boot.get()), "BootLayer");
    EXPECT_EQ(RunMonitor::sceneName(privacy.get()), "PrivacyScene");
    EXPECT_EQ(RunMonitor::sceneName(plain.get()), "Scene");
}

// Times are steps / 60. The second scene is requested after 30 steps, hence 0.5 s. The fade is
// requested after 60 steps and lasts 60 more, so the third scene takes over at step 120, which is
// 2.0 s.
TEST_F(RunMonitorTest, RecordsEachSceneAtTheTimeItTookOver) {
    RunReport& report = *RunReport::getInstance();
    RunMonitor monitor(report);
    monitor.start();
    harness.run(engine::Scene::create());
    harness.stepFrames(30);
    director()->replaceScene(PrivacyScene::createScene());
    harness.stepFrames(30);
    // A fade of 1.0 s: the new scene takes over when it ends, a second after the request.
    director()->replaceScene(BootLayer::createScene(), 1.0f);
    harness.stepFrames(59);
    // At step 119 the fade still has one step to go. Polling by hand makes sure that two scenes
    // means no takeover yet, and not that the monitor has yet to look.
    monitor.poll();
    ASSERT_EQ(report.getScenes().size(), 2u);
    // Goes on to step 121, just past the end of the fade.
    harness.stepFrames(2);

    const auto& scenes = report.getScenes();
    ASSERT_EQ(scenes.size(), 3u);
    EXPECT_EQ(scenes[0].name, "Scene");
    EXPECT_DOUBLE_EQ(scenes[0].time, 0.0);
    EXPECT_EQ(scenes[1].name, "PrivacyScene");
    EXPECT_NEAR(scenes[1].time, 0.5, 1e-9);
    EXPECT_EQ(scenes[2].name, "BootLayer");
    EXPECT_NEAR(scenes[2].time, 2.0, 1e-9);
}

// The hook runs at multiples of 40 and once more at the limit, although 90 is no multiple: 40, 80,
// 90. The harness is asked for 100 steps, but the director ends at 90.
TEST_F(RunMonitorTest, StepBudgetEndsTheRunAfterTheLastHook) {
    RunMonitor monitor(*RunReport::getInstance());
    std::vector<uint64_t> hooked;
    // The limit and the hook are both set before `start`, so they hold from the first step.
    monitor.setStepLimit(90);
    monitor.setStepHook(40, [&](uint64_t steps) { hooked.push_back(steps); });
    monitor.start();
    harness.run(engine::Scene::create());
    harness.stepFrames(100);

    EXPECT_TRUE(director()->isEnded());
    EXPECT_EQ(monitor.getEndedAtStep(), 90u);
    EXPECT_EQ(hooked, (std::vector<uint64_t>{40, 80, 90}));
}

TEST_F(RunMonitorTest, ReportIsOneJsonObjectWithTheGameWhenOneRan) {
    RunReport& report = *RunReport::getInstance();
    report.addScene("BootLayer", 0.0);
    // 2.0 + 30 / 60 gives the 2.5 expected in the JSON below.
    report.addScene("GameScene", 2.0 + 1.0 / 60.0 * 30);
    report.setRunLength(1234, 1234.0 / 60.0);
    report.setSeed(42);

    rapidjson::Document empty;
    empty.Parse(report.toJson().c_str());
    ASSERT_FALSE(empty.HasParseError());
    // The member is present even without a game and holds null, unlike "window", which is left out
    // altogether.
    EXPECT_TRUE(empty["game"].IsNull());
    // Only a run in a window says how it drew.
    EXPECT_FALSE(empty.HasMember("window"));

    // Returns a reference to the report's own entry, so the fields set through it appear in the
    // next `toJson`. `continued` is not set here and is expected as false.
    RunReport::Game& game = report.recordGame(3, "Tank");
    game.score = 12000;
    game.finalScore = 26000;
    game.lives = 2;
    game.distance = 100;
    game.stars = 3;
    game.achievements = {"achievement_shoot_the_duck"};
    game.progressSaved = true;

    rapidjson::Document doc;
    doc.Parse(report.toJson().c_str());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc["scenes"].IsArray());
    ASSERT_EQ(doc["scenes"].Size(), 2u);
    EXPECT_STREQ(doc["scenes"][1]["name"].GetString(), "GameScene");
    EXPECT_DOUBLE_EQ(doc["scenes"][1]["time"].GetDouble(), 2.5);
    EXPECT_EQ(doc["frames"].GetUint64(), 1234u);
    // 1234 / 60 = 20.5666..., written with six decimals.
    EXPECT_DOUBLE_EQ(doc["seconds"].GetDouble(), 20.566667);
    EXPECT_EQ(doc["seed"].GetUint(), 42u);
    const auto& g = doc["game"];
    EXPECT_EQ(g["level"].GetInt(), 3);
    EXPECT_STREQ(g["ship"].GetString(), "Tank");
    EXPECT_EQ(g["score"].GetInt64(), 12000);
    EXPECT_EQ(g["final_score"].GetInt64(), 26000);
    EXPECT_EQ(g["lives"].GetInt(), 2);
    EXPECT_EQ(g["distance"].GetInt(), 100);
    EXPECT_EQ(g["stars"].GetInt(), 3);
    EXPECT_FALSE(g["continued"].GetBool());
    ASSERT_EQ(g["achievements"].Size(), 1u);
    EXPECT_STREQ(g["achievements"][0].GetString(), "achievement_shoot_the_duck");
    EXPECT_TRUE(g["progress_saved"].GetBool());
}

// Start times are rounded to a tenth of a millisecond: 12.34 becomes 12.3 and 14.06 becomes 14.1.
// Both frame counts pass through unchanged.
TEST_F(RunMonitorTest, AWindowedRunNamesItsDrawingPathAndTimesItsStart) {
    RunReport& report = *RunReport::getInstance();
    RunReport::Window window;
    window.renderer = "software";
    window.reason = "no GPU device";
    window.videoMs = 12.34;
    window.rendererMs = 13.0;
    window.bootSceneMs = 14.06;
    window.firstFrameMs = 30.0;
    window.framesPresented = 100;
    window.framesSkipped = 380;
    report.setWindow(window);
    rapidjson::Document doc;
    doc.Parse(report.toJson().c_str());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc["window"].IsObject());
    const auto& w = doc["window"];
    EXPECT_STREQ(w["renderer"].GetString(), "software");
    EXPECT_STREQ(w["reason"].GetString(), "no GPU device");
    EXPECT_DOUBLE_EQ(w["start_ms"]["video"].GetDouble(), 12.3);
    EXPECT_DOUBLE_EQ(w["start_ms"]["renderer"].GetDouble(), 13.0);
    EXPECT_DOUBLE_EQ(w["start_ms"]["boot_scene"].GetDouble(), 14.1);
    EXPECT_DOUBLE_EQ(w["start_ms"]["first_frame"].GetDouble(), 30.0);
    EXPECT_EQ(w["frames_presented"].GetUint64(), 100u);
    EXPECT_EQ(w["frames_skipped"].GetUint64(), 380u);
}

} // namespace
} // namespace apptest
