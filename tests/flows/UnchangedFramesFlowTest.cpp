// Leaving out frames that repeat the last one must never leave out anything visible: whole flows
// are drawn twice from the same seed, with and without the skip, and every frame is compared.

#include "engine/base/Random.h"
#include "engine/render/OffscreenRenderer.h"
#include "src/app/BootLayer.h"
#include "src/game/Tutorial.h"
#include "src/scenes/PrivacyScene.h"
#include "tests/flows/FlowFixture.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace flowtest;

/// The offscreen target, keeping a fingerprint of the whole surface after every frame, whether the
/// frame was drawn or left out as a repeat.
class FingerprintingRenderer : public engine::OffscreenRenderer {
public:
    FingerprintingRenderer() : engine::OffscreenRenderer(engine::Size{540, 960}) {}

    void endFrame() override {
        engine::OffscreenRenderer::endFrame();
        const std::vector<uint8_t> pixels = getPixels();
        uint64_t hash = 1469598103934665603ull;
        for (std::size_t i = 0; i + 8 <= pixels.size(); i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, pixels.data() + i, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        fingerprints.push_back(hash);
        skipped += wasLastFrameSkipped() ? 1 : 0;
    }
    std::vector<uint64_t> fingerprints;
    int skipped = 0;
};

class UnchangedFramesFlowTest : public FlowFixture {
protected:
    /// Runs `flow` on a fresh install from a fixed seed.
    void record(const std::function<void()>& flow) {
        reinstall();
        engine::Random::shared().seed(20261224);
        std::srand(20261224);
        flow();
        engine::Director::getInstance()->setRenderer(nullptr);
        app.reset();
        engine::Director::getInstance()->reset();
    }
};

TEST_F(UnchangedFramesFlowTest, FramesWithAndWithoutTheSkipArePixelIdenticalOverWholeFlows) {
    FingerprintingRenderer* target = nullptr;
    auto draw = [&] {
        // The boot's first frame is drawn by launch(); from there on every frame goes to the target.
        engine::Director::getInstance()->setRenderer(target);
    };
    struct Flow {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Flow> flows = {
        {"boot, privacy notice, practice",
         [&] {
             launch();
             draw();
             ASSERT_NE(waitFor<PrivacyScene>(5.0), nullptr);
             harness->stepSeconds(1.0);
             ASSERT_TRUE(tapWidget(PrivacyScene::ACCEPT));
             ASSERT_NE(waitFor<Tutorial>(3.0), nullptr);
             harness->stepSeconds(3.0);
         }},
        {"boot, menu, level and ship selection, game, pause, resume",
         [&] {
             acceptPrivacyOnDisk();
             launch();
             draw();
             ASSERT_NE(waitFor<MenuLayer>(5.0), nullptr);
             harness->stepSeconds(1.0);
             ASSERT_NE(startFirstLevel(), nullptr);
             harness->stepSeconds(3.0);
             back();
             harness->stepSeconds(1.5);
             ASSERT_TRUE(tapWidget(GameScene::RESUME));
             harness->stepSeconds(1.5);
         }},
    };
    for (const Flow& flow : flows) {
        FingerprintingRenderer skipping, drawingAll;
        drawingAll.setSkipUnchangedFrames(false);
        target = &skipping;
        record(flow.run);
        target = &drawingAll;
        record(flow.run);

        ASSERT_GT(skipping.fingerprints.size(), 300u) << flow.name;
        ASSERT_EQ(skipping.fingerprints.size(), drawingAll.fingerprints.size()) << flow.name;
        for (std::size_t i = 0; i < skipping.fingerprints.size(); ++i) {
            ASSERT_EQ(skipping.fingerprints[i], drawingAll.fingerprints[i]) << flow.name << ": frame " << i;
        }
        EXPECT_EQ(drawingAll.skipped, 0) << flow.name;
        // The boot screen alone holds still for most of its two seconds.
        EXPECT_GT(skipping.skipped, 60) << flow.name;
        EXPECT_LT(static_cast<std::size_t>(skipping.skipped), skipping.fingerprints.size()) << flow.name;
    }
}

} // namespace
