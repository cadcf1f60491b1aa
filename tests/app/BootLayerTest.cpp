/*
 * Follows the boot scene from its first frame to the scene after it: the late loading, the sound
 * set-up, the timer, the sign-in badge and the fade. Time is counted in frames stepped by the
 * harness, sixty to a second, so most timing checks stand just before and just after the expected
 * moment. The service's answers are dispatched by hand as custom events. Where the boot ends is
 * read from the name of the marked scene that runs after the fade.
 */
#include "src/app/BootLayer.h"
#include "src/data/SoundModule.h"

#include "engine/actions/RepeatForever.h"
#include "engine/events/EventCustom.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "src/app/AppDelegate.h"
#include "tests/app/BootFixture.h"
#include "engine/ui/Toast.h"
#include "src/data/LocalizedStrings.h"
#include "tests/support/FaultyFiles.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using engine::RecordingAudioEngine;
using Op = engine::RecordingAudioEngine::Op;

namespace apptest {
namespace {

// One step is a sixtieth of a second: 60 steps bring the simulation time to 1.0, as the background
// test checks. The 2 s timer is therefore due at frame 120.
constexpr uint64_t framesPerSecond = 60;

class BootLayerTest : public BootFixture {
protected:
    BootLayer* startBoot() {
        engine::Scene* scene = BootLayer::createScene();
        harness.run(scene);
        // Null when the scene is empty or its first child is of another type. Tests that look at
        // the layer assert on this; the others only need the scene to run.
        return scene->getChildren().empty() ? nullptr : dynamic_cast<BootLayer*>(scene->getChildren()[0]);
    }
    engine::Node* badge() { return testsupport::EngineHarness::findByName(BootLayer::badgeName); }
};

TEST_F(BootLayerTest, SetUpShowsTheLogoOnTheGradientAndLoadsTheRestRightAfterTheFirstFrame) {
    // The sheet cache is shared, so a sheet loaded by an earlier test is dropped; otherwise the
    // check that it is not loaded yet would fail.
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    BootLayer* boot = startBoot();
    ASSERT_NE(boot, nullptr);
    // The progress is read at once; a fresh install's file waits, as do the level file, the
    // sounds and the sheet, through the first step (whose frame shows the gradient and the logo).
    const std::string progress = harness.writablePath() + "/" + Config::fileName;
    EXPECT_NE(Config::getInstance()->getEmag(), nullptr);
    harness.stepFrames(1);
    EXPECT_FALSE(std::filesystem::exists(progress));
    EXPECT_EQ(TimelineLoader::getInstance()->getNbLevels(), 0);
    EXPECT_FALSE(engine::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("pack.plist"));
    EXPECT_TRUE(audio.getCalls().empty());
    harness.stepFrames(1);
    EXPECT_TRUE(std::filesystem::exists(progress));

    EXPECT_EQ(boot->getStartColor(), (engine::Color3B{255, 255, 47}));
    EXPECT_EQ(boot->getEndColor(), (engine::Color3B{255, 150, 0}));
    EXPECT_EQ(boot->getStartOpacity(), 255);
    EXPECT_EQ(boot->getEndOpacity(), 255);
    const engine::Size visible = director()->getVisibleSize();
    // The gradient's direction is the visible size itself, so it runs along the diagonal of the
    // screen.
    EXPECT_FLOAT_EQ(boot->getVector().x, visible.width);
    EXPECT_FLOAT_EQ(boot->getVector().y, visible.height);

    auto* logo = dynamic_cast<engine::ui::ImageView*>(boot->getChildByName(BootLayer::logoName));
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(logo->getSprite(), nullptr);
    // The first frame is drawn before the sheet is loaded, so a logo taken from the sheet would
    // not be there in time.
    EXPECT_EQ(logo->getSprite()->getSpriteFrame(), nullptr) << "the logo is a plain image file";
    EXPECT_FALSE(logo->isTouchEnabled());
    EXPECT_EQ(logo->getAnchorPoint(), (engine::Vec2{0.5f, 0.5f}));
    EXPECT_EQ(logo->getNormalizedPosition(), (engine::Vec2{0.5f, 0.5f}));

    EXPECT_GT(TimelineLoader::getInstance()->getNbLevels(), 0);
    EXPECT_NE(Config::getInstance()->getEmag(), nullptr);
    EXPECT_TRUE(engine::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("pack.plist"));
    // Finding one frame by name shows that the sheet's content is usable, beyond the file being
    // marked as loaded.
    EXPECT_NE(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("gpg_badge_white.png"), nullptr);
}

// The game service may answer before the boot's second step: the next scene still finds the
// level file, the sounds and the sheet, loaded once.
TEST_F(BootLayerTest, AnAnswerBeforeTheLoadingLoadsTheRestBeforeTheNextScene) {
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    startBoot();
    harness.stepFrames(1);
    // Makes sure the loading is still to come; without this the test could pass although the
    // answer itself loaded nothing.
    ASSERT_FALSE(engine::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("pack.plist"));
    // The event is handled inside this call, so the checks below need no further frame.
    dispatch(PlayServicesListener::eventSignedIn);
    EXPECT_TRUE(engine::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("pack.plist"));
    EXPECT_GT(TimelineLoader::getInstance()->getNbLevels(), 0);
    EXPECT_TRUE(std::filesystem::exists(harness.writablePath() + "/" + Config::fileName));
    const std::size_t calls = audio.getCalls().size();
    // Two volumes, three pieces of music and twelve effects, the same calls that the audio test
    // lists one by one.
    EXPECT_EQ(calls, 17u);
    harness.stepFrames(3);
    EXPECT_TRUE(director()->isTransitionRunning());
    // These frames cover the boot's own second step. The count is still 17, so that step did not
    // load the sounds again.
    EXPECT_EQ(audio.getCalls().size(), calls);
}

// A progress file that cannot be read is kept as it is; the game plays on and says, once, that
// nothing will be saved this session.
TEST_F(BootLayerTest, AnUnreadableProgressFileIsToldToThePlayerOnce) {
    const std::string progress = harness.writablePath() + "/" + Config::fileName;
    std::ofstream(progress, std::ios::binary) << "kept as it is";
    // The read is made to fail before Config reopens and the boot starts, so both meet a file that
    // exists but cannot be read.
    testsupport::faultyFiles().failRead(progress);
    Config::getInstance()->reopen();
    ASSERT_NE(startBoot(), nullptr);
    testsupport::faultyFiles().failRead("");
    harness.stepFrames(2);
    EXPECT_EQ(engine::ui::Toast::currentText(), LocalizedStrings::getInstance()->get("progress_not_saved"));
    // If the text were missing, both sides of the check above could be empty and still be equal.
    EXPECT_FALSE(engine::ui::Toast::currentText().empty());
    EXPECT_FALSE(Config::getInstance()->canSave());
    // A refused save reports false, and the bytes read back below show that it did not touch the
    // file either.
    EXPECT_FALSE(Config::getInstance()->saveFbs());
    std::ifstream in(progress, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept as it is");
}

TEST_F(BootLayerTest, AReadableProgressShowsNoToast) {
    ASSERT_NE(startBoot(), nullptr);
    harness.stepFrames(2);
    EXPECT_EQ(engine::ui::Toast::currentText(), "");
}

TEST_F(BootLayerTest, AudioIsSetUpDirectlyInOrderWhateverTheSoundSettings) {
    // Both settings are off, yet the full list is expected: the set-up must not depend on them, so
    // that sound can be turned on later without loading.
    settings()->setBoolForKey("sound", false);
    settings()->setBoolForKey("music", false);
    startBoot();
    harness.stepFrames(2);

    std::vector<std::string> order;
    // Each call becomes one line of text, so kind, order, path and volume are compared together
    // and a failure shows the whole sequence.
    for (const RecordingAudioEngine::Call& call : audio.getCalls()) {
        switch (call.op) {
        case Op::SetEffectsVolume:
            order.push_back("effects volume " + std::to_string(call.volume));
            break;
        case Op::SetMusicVolume:
            order.push_back("music volume " + std::to_string(call.volume));
            break;
        case Op::PreloadEffect:
            order.push_back("effect " + call.path);
            break;
        case Op::PreloadMusic:
            order.push_back("music " + call.path);
            break;
        default:
            // Any other call also takes a place in the list, so it breaks the comparison instead
            // of going unnoticed.
            order.push_back("unexpected call");
        }
    }
    // The volumes go through to_string here as well, so both sides round the same float in the
    // same way.
    const std::vector<std::string> expected = {
        "effects volume " + std::to_string(0.3f),
        "music volume " + std::to_string(1.0f),
        "music sounds/soundtrack.wav",
        "effect sounds/coin.wav",
        "effect sounds/combo.wav",
        "effect sounds/shield.wav",
        "effect sounds/void.wav",
        "effect sounds/comet.wav",
        "effect sounds/boom.wav",
        "effect sounds/bigboom.wav",
        "effect sounds/explode.wav",
        "effect sounds/explode_boss.wav",
        "effect sounds/gameover.wav",
        "effect sounds/hit.wav",
        "effect sounds/turbo.wav",
        "music sounds/level_complete.wav",
        "music sounds/boss.wav",
    };
    EXPECT_EQ(order, expected);
    // Every preloaded sound is one of the app's assets, in the file packed for its name.
    for (const RecordingAudioEngine::Call& call : audio.getCalls()) {
        // Calls without a path, such as the volumes, have no file to look for.
        if (!call.path.empty()) {
            EXPECT_TRUE(engine::FileUtils::getInstance()->isFileExist(SoundModule::packedFile(call.path))) << call.path;
        }
    }
}

TEST_F(BootLayerTest, FirstRunFadesToThePrivacyNoticeAfterTwoSeconds) {
    startBoot();
    // Frame 119, one short of the timer.
    harness.stepFrames(2 * framesPerSecond - 1);
    EXPECT_FALSE(director()->isTransitionRunning());

    harness.stepFrames(2);
    EXPECT_TRUE(director()->isTransitionRunning());
    // Autologin was not switched on, so the timer leads straight to the fade, with no badge and no
    // sign-in request.
    EXPECT_EQ(badge(), nullptr);
    EXPECT_TRUE(services->signIns.empty());

    // The fade takes 1.0 s before the notice is the running scene.
    harness.stepFrames(framesPerSecond - 3);
    EXPECT_TRUE(director()->isTransitionRunning());
    // The check before this was at frame 178. This reaches 181, just past the 120 frames of the
    // timer and the 60 of the fade.
    harness.stepFrames(3);
    EXPECT_FALSE(director()->isTransitionRunning());
    EXPECT_EQ(runningName(), privacyMark);
}

TEST_F(BootLayerTest, NextSceneFollowsThePrivacySetting) {
    struct Case {
        const char* name;
        bool write;
        bool value;
        const char* expected;
    };
    // The unwritten case comes first, before a row of this table has written the key. It must give
    // the same scene as a refusal.
    const Case cases[] = {
        {"never written", false, false, privacyMark},
        {"declined", true, false, privacyMark},
        {"accepted", true, true, menuMark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings()->reload();
        if (c.write) {
            settings()->setBoolForKey("privacy", c.value);
        }
        // The scene is never run, so this reference keeps it alive for the checks. Both routes are
        // passed in directly, without the installed ones.
        engine::RefPtr<engine::Scene> next(SceneRoutes::nextAfterBoot(
            [] { return markedScene(menuMark); }, [] { return markedScene(privacyMark); }));
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->getName(), c.expected);
    }
}

TEST_F(BootLayerTest, AutologinWithASignedInPlayerSkipsTheBadge) {
    settings()->setBoolForKey("autologin", true);
    settings()->setBoolForKey("privacy", true);
    // Config's question reaches this field through PlayServicesListener, which would answer no
    // after a sign-out on the device; the fixture's reset has cleared that.
    services->signedIn = true;
    startBoot();

    // 182 frames: two seconds of timer, one of fade and two frames to spare.
    harness.stepFrames(3 * framesPerSecond + 2);
    EXPECT_EQ(runningName(), menuMark);
    EXPECT_TRUE(services->signIns.empty());
}

TEST_F(BootLayerTest, AutologinWhileSignedOutBlinksTheBadgeUntilAConnectionEvent) {
    // Written out instead of taken from PlayServicesListener's constants, so a changed event name
    // is noticed here.
    const char* events[] = {"EventConnectionSignedIn", "EventConnectionSignedOut", "EventConnectionError"};
    for (const char* event : events) {
        SCOPED_TRACE(event);
        // All three rounds share one fixture, so the last round's scene has to go before the next
        // boot starts.
        engine::Director::getInstance()->reset();
        settings()->reload();
        settings()->setBoolForKey("autologin", true);
        // The service object lives through all the rounds, and the check below expects exactly one
        // request in each.
        services->signIns.clear();
        startBoot();
        harness.stepFrames(2 * framesPerSecond + 1);

        engine::Node* shown = badge();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(services->signIns, std::vector<bool>{true});
        EXPECT_EQ(shown->getLocalZOrder(), 0);
        EXPECT_FLOAT_EQ(shown->getScale(), 1.0f);
        EXPECT_EQ(shown->getNormalizedPosition(), (engine::Vec2{0.9f, 0.95f}));
        EXPECT_NE(dynamic_cast<engine::Sprite*>(shown)->getSpriteFrame(), nullptr);

        // Ten blinks over ten seconds, for ever: hidden and shown within every second, long after.
        for (int second : {0, 15}) {
            // The first look is immediate; the second comes 900 frames later, when a single run of
            // ten seconds would be over.
            harness.stepFrames(static_cast<uint64_t>(second) * framesPerSecond);
            std::set<bool> seen;
            for (int i = 0; i < 8; ++i) {
                // 60 / 8 is 7 in whole numbers, so eight looks span 56 frames, nearly one full
                // blink. A set of two values means that the badge was seen both shown and hidden.
                harness.stepFrames(framesPerSecond / 8);
                seen.insert(shown->isVisible());
            }
            EXPECT_EQ(seen.size(), 2u) << "after " << second << " s";
        }

        // No time-out, and another event name changes nothing.
        dispatch("EventGameLoadOk");
        dispatch("EventConnectionLost");
        harness.stepFrames(2);
        EXPECT_FALSE(director()->isTransitionRunning());
        EXPECT_NE(badge(), nullptr);

        dispatch(event);
        harness.stepFrames(1);
        // One frame after the event the fade is already running, without waiting for a timer. The
        // 60 frames below complete it, and the privacy notice follows because its setting was not
        // written.
        EXPECT_TRUE(director()->isTransitionRunning());
        harness.stepFrames(framesPerSecond);
        EXPECT_EQ(runningName(), privacyMark);
    }
}

TEST_F(BootLayerTest, ConnectionEventWhileLoadingLeavesAtOnceAndOnlyOnce) {
    // With autologin on and no signed-in player, the timer would ask for a sign-in. The empty list
    // at the end therefore shows that the timer no longer acts once the boot has left.
    settings()->setBoolForKey("autologin", true);
    startBoot();
    // Half a second before the timer, so the fade is still running when it would fire.
    harness.stepFrames(90);

    dispatch("EventConnectionError");
    harness.stepFrames(1);
    EXPECT_TRUE(director()->isTransitionRunning());
    // A second event during the fade and the 2 s timer must not start another change or a sign-in.
    dispatch("EventConnectionSignedIn");
    // This ends at frame 153. The fade begun at about 91 is over by then, while one started by the
    // timer at 120 would still be running.
    harness.stepFrames(framesPerSecond + 2);
    EXPECT_FALSE(director()->isTransitionRunning());
    EXPECT_EQ(runningName(), privacyMark);
    EXPECT_TRUE(services->signIns.empty());
}

TEST_F(BootLayerTest, BackgroundStopsTheMainLoopAndTheBootTimerUntilForeground) {
    AppDelegate app;
    startBoot();
    // One of the timer's two seconds is used up before the background.
    harness.stepFrames(framesPerSecond);

    harness.backend().enterBackground();
    EXPECT_FALSE(director()->isAnimating());
    // 300 frames, far more than the timer has left. The simulation time below stays at 1.0, so
    // none of them counted.
    harness.stepFrames(5 * framesPerSecond);
    EXPECT_FALSE(director()->isTransitionRunning());
    EXPECT_DOUBLE_EQ(director()->getSimulationTime(), 1.0);
    EXPECT_EQ(audio.getCalls(Op::PauseMusic).size(), 0u) << "audio is left alone";

    harness.backend().enterForeground();
    EXPECT_TRUE(director()->isAnimating());
    // 60 frames before the background and 58 after it make 118, still short of 120. The next three
    // reach 121 and the timer has fired: it went on from where it stopped and did not start again.
    harness.stepFrames(framesPerSecond - 2);
    EXPECT_FALSE(director()->isTransitionRunning());
    harness.stepFrames(3);
    EXPECT_TRUE(director()->isTransitionRunning());
}

} // namespace
} // namespace apptest
