/*
 * Runs the results scene headless: each test builds one from plain run figures, reads its labels
 * and buttons, and follows the taps to the scene that comes next. The fixture swaps in a
 * score-recording game service backend and a recording audio engine before any scene exists.
 * show() must come first in a test, because it sets the `layer` that the label and button helpers
 * search. Tests that leave the scene then ask runningTarget() what is on screen, stepping time
 * where a fade lies between. Settings, strings, language and routes are shared by the whole
 * process, so tests that change them either put them back or rely on SetUp.
 */
#include "src/scenes/GameOverScene.h"
#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/app/Director.h"
#include "engine/platform/Language.h"
#include "engine/platform/Settings.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Toast.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/GameServicesBackend.h"
#include "plugins/review/ReviewPrompt.h"
#include "src/app/SceneRoutes.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"
#include "src/scenes/LevelSelectionLayer.h"
#include "src/scenes/SaveGameScene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A backend that answers nothing and records just the submitted scores. It reports signed out at
// all times, so a test that needs a signed-in player goes through Config's query instead.
class ScoreServices : public plugins::GameServicesBackend {
public:
    void setGDPR(bool) override {}
    bool init() override { return true; }
    // Kept so that getListener() can return it; none of the methods here calls it.
    void setListener(plugins::GameServicesListener* value) override { listener = value; }
    plugins::GameServicesListener* getListener() const override { return listener; }
    void signIn(bool) override {}
    void signOut() override {}
    bool isSignedIn() const override { return false; }
    // Appended in call order with the board's name, so a test can check both how often a score was
    // sent and what it was.
    void submitScore(const std::string& board, int64_t score) override { scores.push_back({board, score}); }
    void showLeaderboard(const std::string&) override {}
    void unlockAchievement(const std::string&) override {}
    void showAchievements() override {}
    void saveGame(const std::string&, const uint8_t*, size_t) override {}
    void loadGame(const std::string&) override {}

    plugins::GameServicesListener* listener = nullptr;
    std::vector<std::pair<std::string, int64_t>> scores;
};

class GameOverSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Audio::setInstance(&audio);
        auto backend = std::make_unique<ScoreServices>();
        // Taken before the move, which empties the unique_ptr. GameServices owns the backend from
        // then on, and this pointer is good until TearDown replaces it.
        services = backend.get();
        plugins::GameServices::setBackend(std::move(backend));
        plugins::ReviewPrompt::setGDPR(false);
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("pack.plist");
        // The tests count on progress without leftovers: the leaderboard total of 8000 below would
        // be higher if a best score stayed behind from an earlier test.
        Config::getInstance()->reopen();
        Config::getInstance()->loadFbs();
        LocalizedStrings::getInstance()->reload();
        // Puts the app's own routes back before each test. The last test installs a factory that
        // refers to one of its local variables, and that factory must not be called once the test
        // is over.
        SceneRoutes::install();
    }
    void TearDown() override {
        // Ends the life of the backend that `services` points to, so nothing may read the recorded
        // scores after this.
        plugins::GameServices::setBackend(nullptr);
        engine::Audio::setInstance(nullptr);
    }

    // Builds and runs a results scene and returns its layer, or null when the first child is of
    // another class. It uses EXPECT because gtest's ASSERT macros need a void function; callers
    // assert on the result instead. It may be called again within a test, and `layer` then points
    // to the newest scene.
    GameOverScene* show(int score, int lives, int distance, bool unlocked, int stars, int bonus) {
        engine::Scene* scene =
            GameOverScene::createScene(score, lives, distance, WeaponType::ThreeWay, unlocked, stars, bonus);
        EXPECT_NE(scene, nullptr);
        harness.run(scene);
        harness.stepFrames(1);
        layer = scene ? dynamic_cast<GameOverScene*>(scene->getChildren().front()) : nullptr;
        return layer;
    }

    // Counts the labels in the whole layer whose full text equals `text`, so "3000" does not match
    // a label reading "* 3000". A count, unlike a search, lets tests demand that a text is absent
    // or stands there twice.
    int labelsReading(const std::string& text) const {
        int n = 0;
        layer->walkInDrawOrder([&](engine::Node* node) {
            auto* label = dynamic_cast<engine::LabelAtlas*>(node);
            n += label && label->getString() == text ? 1 : 0;
        });
        return n;
    }

    // Looks among the layer's direct children, taps the middle of the button in world coordinates
    // and steps one frame so that the tap takes effect. A missing button ends just this helper;
    // the calling test carries on with the failure recorded.
    void tapButton(int id) {
        engine::Node* button = layer->getChildByTag(id);
        ASSERT_NE(button, nullptr);
        const engine::Size size = button->getContentSize();
        harness.tap(button->convertToWorldSpace({size.width / 2.0f, size.height / 2.0f}));
        harness.stepFrames(1);
    }

    /// The class of the running scene's layer among the results' two targets; "" for any other.
    static std::string runningTarget() {
        // With no running scene the loop goes over an empty list and the answer is "".
        engine::Scene* scene = testsupport::EngineHarness::runningScene();
        for (engine::Node* child : scene ? scene->getChildren() : std::vector<engine::Node*>{}) {
            if (dynamic_cast<LevelSelectionLayer*>(child)) {
                return "LevelSelectionLayer";
            }
            // A save scene set to return anywhere but the levels gets a question mark, so
            // comparing with "SaveGameScene" checks the return target as well.
            if (auto* save = dynamic_cast<SaveGameScene*>(child)) {
                return save->getReturnTo() == SaveGameScene::RETURN_TO_LEVELS ? "SaveGameScene"
                                                                              : "SaveGameScene?";
            }
            // Lets a test recognise its own marker node by name. The results layer has no name, so
            // "" also stands for having stayed on the results.
            if (!child->getName().empty()) {
                return child->getName();
            }
        }
        return "";
    }

    testsupport::EngineHarness harness;
    // Members are destroyed in reverse order, so the recorder goes before the harness. TearDown
    // has already taken it out of engine::Audio by then.
    engine::RecordingAudioEngine audio;
    ScoreServices* services = nullptr;
    GameOverScene* layer = nullptr;
};

// The texts are listed in pairs: 3 stars give 3000 and 2 lives give 6000, followed by the bonus of
// 5000 and the distance of 75 as a percentage.
TEST_F(GameOverSceneTest, RowsItemiseTheScoreAndTheTotalGoesToTheLeaderboard) {
    Config::getInstance()->updateBs(0, 1000);
    Config::getInstance()->updateBs(2, 7000);
    ASSERT_NE(show(20000, 2, 75, false, 3, 5000), nullptr);
    for (const char* text :
         {"* 3", "3000", "* 2", "6000", "5000", "75%", "No continue", "Score", "Best", "Distance"}) {
        EXPECT_EQ(labelsReading(text), 1) << text;
    }
    // The stored best is lower than this run's score: both rows show the score.
    EXPECT_EQ(labelsReading("20000"), 2);
    ASSERT_EQ(services->scores.size(), 1u);
    EXPECT_EQ(services->scores[0].first, "leaderboard_high_scores");
    EXPECT_EQ(services->scores[0].second, Config::getInstance()->getTotalScore());
    // The sum of the stored bests, 1000 + 7000. The 20000 of the run on show is not part of it.
    EXPECT_EQ(services->scores[0].second, 8000);
}

// The mirror case of the test above: 50000 beats the run's 20000, so the two rows differ and each
// number appears once.
TEST_F(GameOverSceneTest, BestRowShowsAHigherStoredBest) {
    Config::getInstance()->updateBs(0, 50000);
    ASSERT_NE(show(20000, 0, 40, false, 0, 0), nullptr);
    EXPECT_EQ(labelsReading("50000"), 1);
    EXPECT_EQ(labelsReading("20000"), 1);
    EXPECT_EQ(labelsReading("NEW LEVEL UNLOCKED!"), 0);
}

TEST_F(GameOverSceneTest, RunsWithoutANewLevelNeverShowTheRatingPanel) {
    // Tries both values of the setting to show that it cannot bring up the panel by itself; a
    // newly unlocked level is needed too.
    for (bool review : {true, false}) {
        engine::Settings::getInstance()->setBoolForKey("review", review);
        ASSERT_NE(show(100, 1, 10, false, 0, 5000), nullptr);
        EXPECT_NE(layer->getChildByTag(GameOverScene::CONTINUE), nullptr);
        EXPECT_EQ(layer->getChildByTag(GameOverScene::REVIEW_YES), nullptr);
        EXPECT_EQ(layer->getChildByTag(GameOverScene::REVIEW_NO), nullptr);
    }
}

TEST_F(GameOverSceneTest, RatingPanelAsksOnceAndItsNoButtonLeaves) {
    ASSERT_NE(show(100, 1, 100, true, 0, 5000), nullptr);
    EXPECT_EQ(labelsReading("NEW LEVEL UNLOCKED!"), 1);
    EXPECT_EQ(layer->getChildByTag(GameOverScene::CONTINUE), nullptr);
    ASSERT_NE(layer->getChildByTag(GameOverScene::REVIEW_YES), nullptr);
    ASSERT_NE(layer->getChildByTag(GameOverScene::REVIEW_NO), nullptr);

    tapButton(GameOverScene::REVIEW_YES);
    // The default passed here is true, so false can only come from a value that the tap has
    // stored.
    EXPECT_FALSE(engine::Settings::getInstance()->getBoolForKey("review", true));
    EXPECT_TRUE(plugins::ReviewPrompt::isShowing());
    // The back key closes the prompt and not the results: after it the scene is still the unnamed
    // one, and its No button still works.
    harness.key(engine::KeyCode::Back);
    harness.stepSeconds(1.0);
    EXPECT_FALSE(plugins::ReviewPrompt::isShowing());
    EXPECT_EQ(runningTarget(), "");

    tapButton(GameOverScene::REVIEW_NO);
    // Level selection comes through a fade, so it is not the running scene until the fade has
    // ended.
    harness.stepSeconds(0.6);
    EXPECT_EQ(runningTarget(), "LevelSelectionLayer");

    // The answer is kept: the next unlocking run ends with the continue button.
    ASSERT_NE(show(100, 1, 100, true, 0, 5000), nullptr);
    EXPECT_NE(layer->getChildByTag(GameOverScene::CONTINUE), nullptr);
    EXPECT_EQ(layer->getChildByTag(GameOverScene::REVIEW_NO), nullptr);
}

TEST_F(GameOverSceneTest, RatingTextsStandAtTheCentreOfTheirFramesInEveryLanguage) {
    for (const char* code : {"en", "fr", "de", "es", "it", "pt"}) {
        SCOPED_TRACE(code);
        // The order matters: the strings are read again after the language changes, and the scene
        // is built after that. The setting is renewed in each round so that the panel, and not the
        // continue button, is shown.
        engine::Language::setOverride(code);
        LocalizedStrings::getInstance()->reload();
        engine::Settings::getInstance()->setBoolForKey("review", true);
        ASSERT_NE(show(100, 1, 100, true, 0, 5000), nullptr);
        // The two buttons' captions, and the message in the panel above them.
        for (int tag : {int(GameOverScene::REVIEW_NO), int(GameOverScene::REVIEW_YES), GameOverScene::tagRatingPanel}) {
            SCOPED_TRACE(tag);
            engine::Node* frame = layer->getChildByTag(tag);
            ASSERT_NE(frame, nullptr);
            engine::ui::RichText* caption = nullptr;
            // Walks the whole subtree because the caption may sit at any depth; if there were
            // several, the last one drawn would be measured.
            frame->walkInDrawOrder([&](engine::Node* node) {
                if (auto* rich = dynamic_cast<engine::ui::RichText*>(node)) {
                    caption = rich;
                }
            });
            ASSERT_NE(caption, nullptr);
            // Without any runs, low and high would keep their starting values and the comparison
            // below would mean nothing.
            ASSERT_FALSE(caption->getChildren().empty());
            // The laid-out lines, from the bottom of the lowest run to the top of the highest.
            float low = 1e9f, high = -1e9f;
            for (engine::Node* run : caption->getChildren()) {
                // A run's position is taken as its bottom edge, and its height is added for the
                // top. Runs at 10 and 40, each 20 high, give low 10 and high 60, so the text's
                // centre is 35.
                const float bottom = caption->convertToWorldSpace(run->getPosition()).y;
                const float top =
                    caption->convertToWorldSpace({run->getPositionX(), run->getPositionY() + run->getContentSize().height})
                        .y;
                low = std::min(low, bottom);
                high = std::max(high, top);
            }
            const float frameBottom = frame->convertToWorldSpace({0.0f, 0.0f}).y;
            const float frameTop = frame->convertToWorldSpace({0.0f, frame->getContentSize().height}).y;
            EXPECT_NEAR((low + high) / 2.0f, (frameBottom + frameTop) / 2.0f, 1.0f);
            // Being centred is not enough: a text taller than its frame can share its centre and
            // still stick out at both ends.
            EXPECT_GT(low, frameBottom);
            EXPECT_LT(high, frameTop);
        }
    }
    // SetUp reads the strings again but leaves the language alone, so the last override, "pt",
    // would otherwise carry over into later tests.
    engine::Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
}

TEST_F(GameOverSceneTest, AToastLeavesTheRowsTheNewsAndTheButtonsFreeInEveryLanguage) {
    // The app's content scale, so the labels measure as on the phone.
    engine::Director::getInstance()->setContentScaleFactor(800.0f / 960.0f);
    for (const char* code : {"en", "fr", "de", "es", "it", "pt"}) {
        // Both endings are tried because the buttons differ: an unlocking run has the rating panel
        // with two buttons, any other run has just the continue button.
        for (bool unlocked : {true, false}) {
            SCOPED_TRACE(std::string(code) + (unlocked ? " with the rating panel" : " with continue"));
            engine::Language::setOverride(code);
            LocalizedStrings::getInstance()->reload();
            engine::Settings::getInstance()->setBoolForKey("review", true);
            ASSERT_NE(show(24820, 3, 100, unlocked, 5, 5000), nullptr);
            ASSERT_TRUE(engine::ui::Toast::show(LocalizedStrings::getInstance()->get("progress_not_saved")));
            harness.stepFrames(1);
            const engine::Rect toast = engine::ui::Toast::current()->getWorldBoundingBox();
            EXPECT_GE(toast.getMinX(), 0.0f);
            // The bounds are those of the 540 by 960 screen that the tests lay out for.
            EXPECT_LE(toast.getMaxX(), 540.0f);
            EXPECT_LE(toast.getMaxY(), 960.0f);
            int checked = 0;
            layer->walkInDrawOrder([&](engine::Node* node) {
                const int tag = node->getTag();
                // Tags count only on the layer's direct children, so a nested node that happens to
                // have the same number is not taken for a button. Labels are checked at any depth.
                const bool item = node->getParent() == layer &&
                                  (tag == GameOverScene::CONTINUE || tag == GameOverScene::REVIEW_YES ||
                                   tag == GameOverScene::REVIEW_NO || tag == GameOverScene::tagRatingPanel);
                if (item || dynamic_cast<engine::LabelAtlas*>(node)) {
                    ++checked;
                    EXPECT_FALSE(toast.intersectsRect(node->getWorldBoundingBox()))
                        << "the toast covers " << tag << " "
                        << (dynamic_cast<engine::LabelAtlas*>(node)
                                ? static_cast<engine::LabelAtlas*>(node)->getString()
                                : std::string());
                }
            });
            // Guards against a walk that finds nothing and so passes. At least 12 labels are
            // expected, plus the panel and its two buttons (15) or the continue button (13).
            EXPECT_GE(checked, 12 + (unlocked ? 3 : 1));
        }
    }
    engine::Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
}

// Declining stores the same answer as accepting, but without opening the prompt.
TEST_F(GameOverSceneTest, NoButtonAloneAlsoSettlesTheRatingQuestion) {
    ASSERT_NE(show(100, 1, 100, true, 0, 5000), nullptr);
    tapButton(GameOverScene::REVIEW_NO);
    EXPECT_FALSE(engine::Settings::getInstance()->getBoolForKey("review", true));
    EXPECT_FALSE(plugins::ReviewPrompt::isShowing());
}

TEST_F(GameOverSceneTest, ContinueHandsOverToTheCloudSaveOnlyWithAutosaveSignInAndUnsavedProgress) {
    struct Case {
        bool autosave;
        bool signedIn;
        bool unsaved;
        const char* target;
    };
    // The first row meets all three conditions and each of the others drops exactly one, which
    // shows that every condition is needed.
    const Case cases[] = {
        {true, true, true, "SaveGameScene"},
        {true, true, false, "LevelSelectionLayer"},
        {true, false, true, "LevelSelectionLayer"},
        {false, true, true, "LevelSelectionLayer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.autosave ? "autosave " : "") + (c.signedIn ? "signed-in " : "") +
                     (c.unsaved ? "unsaved" : ""));
        engine::Settings::getInstance()->setBoolForKey("autosave_cloud", c.autosave);
        // Sign-in is set through Config because the recording backend always says no.
        Config::getInstance()->setSignedInQuery([&c] { return c.signedIn; });
        ASSERT_NE(show(100, 1, 10, false, 0, 5000), nullptr);
        // Set after the scene is built, so that nothing done while building it can change what the
        // tap finds.
        Config::getInstance()->unsavedToCloud = c.unsaved;
        tapButton(GameOverScene::CONTINUE);
        // The flag is cleared in all four cases, including those that go straight to level
        // selection without a cloud save.
        EXPECT_FALSE(Config::getInstance()->unsavedToCloud);
        // The cloud save comes at once, level selection through a fade.
        harness.stepFrames(1);
        if (std::string(c.target) == "SaveGameScene") {
            EXPECT_EQ(runningTarget(), c.target);
        } else {
            // One frame after the tap the fade is still running, so neither target is the running
            // scene yet.
            EXPECT_EQ(runningTarget(), "");
            harness.stepSeconds(0.6);
            EXPECT_EQ(runningTarget(), c.target);
        }
    }
}

TEST_F(GameOverSceneTest, HandOverGoesThroughTheInstalledFactories) {
    int levelSelections = 0;
    // Replaces the route for this test and counts its calls. The marker's name is what
    // runningTarget() reports at the end.
    Routes::installed().levelSelection = [&levelSelections] {
        ++levelSelections;
        engine::Scene* scene = engine::Scene::create();
        engine::Node* marker = engine::Node::create();
        marker->setName("installed");
        scene->addChild(marker);
        return scene;
    };
    ASSERT_NE(show(100, 1, 10, false, 0, 5000), nullptr);
    // Two taps in one frame, before the scene change takes effect, leave once.
    engine::Node* button = layer->getChildByTag(GameOverScene::CONTINUE);
    // Calls the handler directly, because tapButton() steps a frame and the second tap would then
    // come too late to test.
    layer->onTouchEvent(button, engine::ui::Widget::TouchEventType::Ended);
    layer->onTouchEvent(button, engine::ui::Widget::TouchEventType::Ended);
    harness.stepSeconds(0.6);
    // The factory runs once per departure, so a count of 2 would mean that the second tap had
    // started another scene change.
    EXPECT_EQ(levelSelections, 1);
    EXPECT_EQ(runningTarget(), "installed");
}

} // namespace
