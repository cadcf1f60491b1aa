#include "engine/platform/sdl/SdlBackend.h"
#include "engine/audio/Audio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/app/Director.h"
#include "engine/platform/View.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "tests/engine/platform/sdl/SdlTestEvents.h"
#include "tests/support/SceneApp.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace engine;
using namespace sdltest;

namespace {

/// A red scene whose touches are kept: where they began and where they ended.
struct Touches {
    std::vector<Vec2> began, ended;
    Scene* scene() {
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B{200, 0, 0, 255}));
        auto* touches = EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [this](Touch* t, Event*) {
            began.push_back(t->getLocation());
            return true;
        };
        touches->onTouchEnded = [this](Touch* t, Event*) { ended.push_back(t->getLocation()); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, scene);
        return scene;
    }
};

// SDL_PushEvent takes a non-const pointer and copies the event into its queue, so a local copy
// lets callers pass temporaries.
void push(const SDL_Event& e) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
}

/// The loop's pacing reads this clock, so the test decides how much time has passed.
class ManualClockBackend : public SdlBackend {
public:
    using SdlBackend::SdlBackend;
    // Time stands still until a test adds to seconds, which makes the number of steps owed exact.
    double now() const override { return seconds; }
    double seconds = 100.0;
    /// Milliseconds the loop asked to sleep, and how often.
    int waitedMs = 0, waits = 0;

protected:
    // Stands in for the real sleep: it records the request and returns at once, without moving the
    // clock.
    void waitForEvents(int milliseconds) override {
        waitedMs += milliseconds;
        ++waits;
    }
};

class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before the backend starts SDL's video. The final 1 replaces a value
        // already in the environment, so a desktop's own setting does not open a real window.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // Clears what an earlier test may have left in the shared director.
        Director::getInstance()->reset();
        SdlBackend::Options options;
        options.windowSize = Size{1280, 720};
        options.hidden = true;
        backend = std::make_unique<ManualClockBackend>(options);
        // Only stored here; each test asserts it first, so a failed launch ends the test before it
        // uses the view.
        launched = app.launch(*backend);
    }
    void TearDown() override {
        // The director outlives the fixture, so it is reset and its view, renderer and backend
        // pointers are cleared before the backend is destroyed. In the other order it would be
        // left pointing at a dead object.
        Director* director = Director::getInstance();
        director->reset();
        director->setView(nullptr);
        director->setRenderer(nullptr);
        director->setBackend(nullptr);
        backend.reset();
    }

    Touches touches;
    testsupport::SceneApp app{{}, [this] { return touches.scene(); }};
    std::unique_ptr<ManualClockBackend> backend;
    bool launched = false;
};

} // namespace

TEST_F(SdlBackendTest, ClicksThroughSdlEventsReachTheSceneInDesignPoints) {
    ASSERT_TRUE(launched);
    EXPECT_EQ(backend->getOutputSize(), (Size{1280, 720}));
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360));
    push(mouseButton(SDL_MOUSEBUTTONUP, 842, 719));
    backend->pollEvents();
    ASSERT_EQ(touches.began.size(), 1u);
    EXPECT_NEAR(touches.began[0].x, 270, 1e-3);
    EXPECT_NEAR(touches.began[0].y, 480, 1e-3);
    ASSERT_EQ(touches.ended.size(), 1u);
    EXPECT_NEAR(touches.ended[0].x, (842 - 437.5) / 0.75, 1e-3);
    EXPECT_NEAR(touches.ended[0].y, 960 - 719 / 0.75, 1e-3);
}

TEST_F(SdlBackendTest, ResizingTheWindowMovesTheLetterbox) {
    ASSERT_TRUE(launched);
    // Landscape to a wider-than-tall window of another size: the canvas stays centred, 540 × 960.
    backend->setWindowSize(Size{960, 540});
    backend->pollEvents();
    View* view = Director::getInstance()->getView();
    EXPECT_EQ(view->getFrameSize(), (Size{960, 540}));
    EXPECT_FLOAT_EQ(view->getViewport().size.height, 540.0f);
    EXPECT_FLOAT_EQ(view->getViewport().origin.x, (960.0f - 303.75f) / 2.0f);
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 480, 270));
    backend->pollEvents();
    ASSERT_EQ(touches.began.size(), 1u);
    EXPECT_NEAR(touches.began[0].x, 270, 1e-3);
    EXPECT_NEAR(touches.began[0].y, 480, 1e-3);
    backend->seconds += 1.0;
    ASSERT_TRUE(backend->runOnce());
    EXPECT_EQ(backend->getBatchRenderer().getFrame().frameSize, (Size{960, 540}));
}

TEST_F(SdlBackendTest, DrawsAtMostOneFramePerStepAndNoneInTheBackground) {
    ASSERT_TRUE(launched);
    BatchRenderer& renderer = backend->getBatchRenderer();
    Director* director = Director::getInstance();
    const double step = director->getStep();
    // The very first call draws although the clock has not moved since launch.
    ASSERT_TRUE(backend->runOnce());
    EXPECT_EQ(renderer.getFramesDrawn(), 1u);
    EXPECT_EQ(director->getTotalFrames(), 1u);
    EXPECT_EQ(renderer.getLastFrameStats().failedCalls, 0u);
    // The scene holds a single colour layer, hence one draw call.
    EXPECT_EQ(renderer.getLastFrameStats().drawCalls, 1u);
    // No time has passed: the loop waits for the next step instead of drawing.
    ASSERT_TRUE(backend->runOnce());
    EXPECT_EQ(renderer.getFramesDrawn(), 1u);
    // Three steps late (a slow display): the owed steps run, one frame is drawn.
    backend->seconds += 3 * step;
    ASSERT_TRUE(backend->runOnce());
    // Steps and frames part ways here: the total goes from 1 to 4 steps, the drawn frames only
    // from 1 to 2.
    EXPECT_EQ(renderer.getFramesDrawn(), 2u);
    EXPECT_EQ(director->getTotalFrames(), 4u);

    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    // runOnce takes the minimise event from the queue by itself. It keeps returning true in the
    // background, but neither steps nor draws however far the clock moves.
    for (int i = 0; i < 3; ++i) {
        backend->seconds += 5.0;
        ASSERT_TRUE(backend->runOnce());
    }
    // One call for the one event, not one for each pass of the loop.
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_TRUE(backend->isInBackground());
    EXPECT_EQ(renderer.getFramesDrawn(), 2u);
    EXPECT_EQ(director->getTotalFrames(), 4u);

    push(windowEvent(SDL_WINDOWEVENT_RESTORED));
    ASSERT_TRUE(backend->runOnce());
    EXPECT_EQ(app.foregrounds, 1);
    EXPECT_FALSE(backend->isInBackground());
    // The fifteen seconds away are not replayed: one step for the first frame back.
    EXPECT_EQ(renderer.getFramesDrawn(), 3u);
    EXPECT_EQ(director->getTotalFrames(), 5u);
}

TEST_F(SdlBackendTest, TheFocusLostToAnotherWindowIsToldToTheAppOnceEachTime) {
    ASSERT_TRUE(launched);
    ASSERT_TRUE(backend->runOnce());
    // A click held as the focus goes ends as cancelled, then the app hears of the focus.
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 640, 360));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    backend->pollEvents();
    EXPECT_EQ(app.focusLosses, 1);
    EXPECT_EQ(touches.began.size(), 1u);
    EXPECT_EQ(app.backgrounds, 0);
    EXPECT_FALSE(backend->isInBackground());
    // The focus back and lost again: told again.
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    backend->pollEvents();
    EXPECT_EQ(app.focusLosses, 2);
    // A minimised window loses its focus too; the background hook has said it all.
    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    backend->pollEvents();
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(app.focusLosses, 2);
}

TEST_F(SdlBackendTest, AMinimisedWindowIsSilentAndTheRestoreResumesWhatPlayed) {
    ASSERT_TRUE(launched);
    RecordingAudioEngine audio;
    Audio::setInstance(&audio);
    audio.playBackgroundMusic("sounds/level.wav", true);
    ASSERT_TRUE(backend->runOnce());
    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    ASSERT_TRUE(backend->runOnce());
    EXPECT_TRUE(audio.isAllPaused());
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    push(windowEvent(SDL_WINDOWEVENT_RESTORED));
    ASSERT_TRUE(backend->runOnce());
    EXPECT_FALSE(audio.isAllPaused());
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());

    // Music the game had paused (its pause menu) stays paused after a minimise and restore.
    audio.pauseBackgroundMusic();
    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    ASSERT_TRUE(backend->runOnce());
    push(windowEvent(SDL_WINDOWEVENT_RESTORED));
    ASSERT_TRUE(backend->runOnce());
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    EXPECT_EQ(audio.getCallCount(RecordingAudioEngine::Op::PauseAll), 2u);
    EXPECT_EQ(audio.getCallCount(RecordingAudioEngine::Op::ResumeAll), 2u);
    Audio::setInstance(nullptr);
}

TEST_F(SdlBackendTest, ClosingTheWindowEndsTheAppCleanly) {
    ASSERT_TRUE(launched);
    ASSERT_TRUE(backend->runOnce());
    // Checked before quitting, so that the null scene afterwards proves it was removed.
    Scene* scene = Director::getInstance()->getRunningScene();
    ASSERT_NE(scene, nullptr);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // False is the signal for the caller's loop to stop; by then the director has already let go
    // of its scene.
    EXPECT_FALSE(backend->runOnce());
    EXPECT_TRUE(Director::getInstance()->isEnded());
    EXPECT_EQ(Director::getInstance()->getRunningScene(), nullptr);
}

namespace {
// Reads one pixel in window coordinates. Without an SDL device, or when the read fails, it returns
// transparent black, which cannot pass for the opaque red the tests expect.
Color4B windowPixel(SdlBackend& backend, int x, int y) {
    auto* device = dynamic_cast<SdlRenderDevice*>(backend.getBatchRenderer().getDevice());
    uint8_t rgba[4] = {0, 0, 0, 0};
    const SDL_Rect one{x, y, 1, 1};
    // RGBA32 means the bytes lie in the order R, G, B, A on any machine, matching the array. The
    // pitch of 4 is one row of one pixel.
    if (!device || SDL_RenderReadPixels(device->getSdlRenderer(), &one, SDL_PIXELFORMAT_RGBA32, rgba, 4) != 0) {
        return Color4B{0, 0, 0, 0};
    }
    return Color4B{rgba[0], rgba[1], rgba[2], rgba[3]};
}
} // namespace

TEST_F(SdlBackendTest, WithoutAGlTheWindowShowsFramesDrawnByTheEnginesRasterizer) {
    ASSERT_TRUE(launched);
    EXPECT_EQ(backend->getDrawingPath(), DrawingPath::Software);
    // The reason has to name the video driver that led to software drawing; it is streamed too, so
    // a failure shows the actual text.
    EXPECT_NE(backend->getDrawingReason().find("dummy"), std::string::npos) << backend->getDrawingReason();
    EXPECT_EQ(backend->getRenderDriverName(), "software");
    auto* device = dynamic_cast<SdlRenderDevice*>(backend->getBatchRenderer().getDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->hasOwnFramebuffer());
    // A frame must be drawn before there are pixels to read.
    ASSERT_TRUE(backend->runOnce());
    // The design area (letterboxed to 405 × 720 in the middle) is the scene's red; the bars are the
    // letterbox slate, edged at the design area.
    EXPECT_EQ(windowPixel(*backend, 640, 360), (Color4B{200, 0, 0, 255}));
    EXPECT_EQ(windowPixel(*backend, 100, 360), SdlRenderDevice::letterboxColor);
    EXPECT_EQ(windowPixel(*backend, 1200, 700), SdlRenderDevice::letterboxColor);
    // The column begins at 437.5, so its left edge cuts through pixel 437.
    EXPECT_EQ(windowPixel(*backend, 437, 360), SdlRenderDevice::letterboxEdgeColor);
}

TEST_F(SdlBackendTest, AStillSceneIsPresentedOnceAndAgainOnlyWhenTheWindowIsUncovered) {
    ASSERT_TRUE(launched);
    BatchRenderer& renderer = backend->getBatchRenderer();
    const double step = Director::getInstance()->getStep();
    for (int i = 0; i < 10; ++i) {
        backend->seconds += step;
        ASSERT_TRUE(backend->runOnce());
    }
    // Drawing and presenting are counted apart: ten steps draw ten frames, but nine of them match
    // what the window already shows.
    EXPECT_EQ(renderer.getFramesDrawn(), 10u);
    EXPECT_EQ(renderer.getFramesPresented(), 1u);
    // The window system may have lost the window's contents, so the same picture has to be
    // presented once more.
    push(windowEvent(SDL_WINDOWEVENT_EXPOSED));
    backend->seconds += step;
    ASSERT_TRUE(backend->runOnce());
    EXPECT_EQ(renderer.getFramesPresented(), 2u);
    EXPECT_EQ(windowPixel(*backend, 640, 360), (Color4B{200, 0, 0, 255}));
}

TEST_F(SdlBackendTest, SixtyStepsASecondWhateverTheDisplayRateAndSleepsBetweenThem) {
    ASSERT_TRUE(launched);
    Director* director = Director::getInstance();
    BatchRenderer& renderer = backend->getBatchRenderer();
    // The loop is called once per display refresh for a second of its clock.
    for (const int hertz : {30, 60, 75, 120, 144, 240}) {
        // Settles the launch frame or a step left over from the previous rate, so the counts below
        // start clean.
        ASSERT_TRUE(backend->runOnce());
        const uint64_t steps = director->getTotalFrames(), frames = renderer.getFramesDrawn();
        backend->waits = 0;
        for (int refresh = 0; refresh < hertz; ++refresh) {
            // At 30 Hz each refresh owes two steps but draws one frame; at 240 Hz about three
            // refreshes in four owe nothing.
            backend->seconds += 1.0 / hertz;
            ASSERT_TRUE(backend->runOnce());
        }
        // Up to one refresh may still be owed at the end of the second.
        const uint64_t stepped = director->getTotalFrames() - steps;
        EXPECT_GE(stepped, 59u) << hertz << " Hz";
        EXPECT_LE(stepped, 60u) << hertz << " Hz";
        EXPECT_LE(renderer.getFramesDrawn() - frames, stepped) << hertz << " Hz";
        // Every refresh that owed no step slept instead.
        EXPECT_EQ(static_cast<uint64_t>(backend->waits) + (renderer.getFramesDrawn() - frames),
                  static_cast<uint64_t>(hertz))
            << hertz << " Hz";
    }
    // Called again at once, the loop sleeps until the next step is due rather than spinning.
    backend->waitedMs = 0;
    backend->waits = 0;
    ASSERT_TRUE(backend->runOnce());
    ASSERT_TRUE(backend->runOnce());
    EXPECT_EQ(backend->waits, 2);
    // Each wait lasts at least a millisecond, since zero would spin, and at most one step: 1/60 s
    // is 16.7 ms, rounded up to 17.
    EXPECT_GE(backend->waitedMs, 2);
    EXPECT_LE(backend->waitedMs, 2 * 17);
}
