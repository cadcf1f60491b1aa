/*
 * Plays level 0 from start to results with a simulated finger and checks that the run's totals
 * agree wherever they are kept. On each frame the loop asks chooseTarget for an x, turns the
 * distance into a drag and sends it as touches until a GameOverScene is running. The report, the
 * saved config and the labels on screen are then compared, and two pictures of the run are saved.
 */
#include "tests/game/GameSceneTestFixture.h"

#include "engine/render/OffscreenRenderer.h"
#include "src/scenes/GameOverScene.h"

#include <cmath>
#include <filesystem>
#include <limits>

using namespace gamescenetest;

namespace {

constexpr int tagBreakable = 8;
constexpr int tagEnemyShot = 32;

// Creating the directory is harmless when it already exists, so each picture can ask for its path
// independently.
std::string shotPath(const std::string& name) {
    const std::string dir = std::string(PYRELITH_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

/// Draws the running scene offscreen; true when the PNG was written and is not all black.
bool screenshot(const std::string& path) {
    engine::OffscreenRenderer offscreen(engine::Size{540, 960});
    engine::Director* director = engine::Director::getInstance();
    director->setRenderer(&offscreen);
    director->drawScene();
    // The renderer lives on this function's stack, so the director has to let go of it before the
    // return.
    director->setRenderer(nullptr);
    int lit = 0;
    // Samples every eighth pixel, 68 x 120 = 8160 points, and more than 20 must have a channel
    // above 40.
    for (int y = 0; y < 960; y += 8) {
        for (int x = 0; x < 540; x += 8) {
            const engine::Color4B c = offscreen.getPixel(x, y);
            lit += (c.r > 40 || c.g > 40 || c.b > 40) ? 1 : 0;
        }
    }
    // Saving comes first in the condition, so a picture that is too dark still reaches the disk
    // for inspection.
    return offscreen.savePng(path) && lit > 20;
}

class GameSceneRunTest : public GameSceneTest {
protected:
    /// Where a finger would take the ship: away from the nearest threat coming down on it,
    /// otherwise under the lowest breakable, to shoot it.
    float chooseTarget() const {
        const engine::Vec2 shipAt = game->ship->getPosition();
        // NaN stands for no threat, because any ordinary number could be a real x.
        float dodgeFrom = std::numeric_limits<float>::quiet_NaN();
        float nearest = std::numeric_limits<float>::max();
        float lowestY = std::numeric_limits<float>::max();
        float aimX = shipAt.x;
        for (engine::Node* child : game->getChildren()) {
            const int tag = child->getTag();
            if (tag != tagBreakable && tag != tagEnemyShot) {
                continue;
            }
            const engine::Vec2 p = child->getPosition();
            const float dy = p.y - shipAt.y;
            if (dy > -20.0f && dy < 260.0f && std::fabs(p.x - shipAt.x) < 90.0f && dy < nearest) {
                nearest = dy;
                dodgeFrom = p.x;
            }
            // Targets start above the 260-point dodge window, so one object is never both dodged
            // and aimed at.
            if (tag == tagBreakable && child->getOpacity() > 0 && p.y > shipAt.y + 260.0f && p.y < lowestY) {
                lowestY = p.y;
                aimX = p.x;
            }
        }
        if (!std::isnan(dodgeFrom)) {
            // With the ship at 270 and a threat at 300 the target is 110; if that lies outside the
            // ship's limits, it becomes 430.
            const float away = dodgeFrom >= shipAt.x ? -160.0f : 160.0f;
            const float x = shipAt.x + away;
            return x < game->minShipX || x > game->maxShipX ? shipAt.x - away : x;
        }
        return aimX;
    }
};

TEST_F(GameSceneRunTest, WholeLevelSteeredByTouchesEndsInTheResultsWithAConsistentReport) {
    // SetUp unloads the timelines and startScene loads none, so the level data must be loaded
    // here.
    ASSERT_TRUE(TimelineLoader::getInstance()->load());
    const int16_t starsBefore = Config::getInstance()->getSrats();
    ASSERT_NE(startScene(WeaponType::MachineGun), nullptr);
    frames(1);

    const engine::Vec2 finger{270.0f, 300.0f};
    harness.touchBegan(finger);
    engine::Vec2 fingerAt = finger;
    float leftmost = game->ship->getPositionX();
    float rightmost = leftmost;
    bool midShot = false;
    GameScene* playing = game;
    // Caps the run at 36000 frames, ten minutes at 60 a second, so a level that doesn't end fails
    // instead of hanging.
    const uint64_t maxFrames = 60 * 600;
    uint64_t frame = 0;
    for (; frame < maxFrames && runningLayer<GameOverScene>() == nullptr; ++frame) {
        // The pointer comparison comes first, so the old scene is not dereferenced once another
        // has replaced it.
        if (runningLayer<GameScene>() == playing && !playing->shipDown && !playing->isPaused()) {
            const float dx = chooseTarget() - playing->ship->getPositionX();
            // A drag of d points moves the ship d * swipeSpeed * width; fingers move at most 40 points a
            // frame.
            float drag = dx / (playing->swipeSpeed * playing->visibleSize.width);
            drag = std::fmax(-40.0f, std::fmin(40.0f, drag));
            if (std::fabs(drag) > 0.5f) {
                // From 500 a drag of 30 would reach 530, so the finger restarts at 270 and then
                // moves to 300.
                if (fingerAt.x + drag < 20.0f || fingerAt.x + drag > 520.0f) {
                    // The finger ran out of screen: lift it and put it down again in the middle.
                    harness.touchEnded(fingerAt);
                    fingerAt = finger;
                    harness.touchBegan(fingerAt);
                }
                fingerAt.x += drag;
                harness.touchMoved(fingerAt);
            }
            leftmost = std::fmin(leftmost, playing->ship->getPositionX());
            rightmost = std::fmax(rightmost, playing->ship->getPositionX());
        }
        if (!midShot && frame == 60 * 20) {
            EXPECT_TRUE(screenshot(shotPath("game_mid_level.png")));
            midShot = true;
        }
        frames(1);
    }
    harness.touchEnded(fingerAt);
    ASSERT_NE(runningLayer<GameOverScene>(), nullptr) << "no results after " << frame << " frames";
    EXPECT_GT(rightmost - leftmost, 100.0f) << "the touches never steered the ship";

    const RunReport::Game* report = RunReport::getInstance()->getGame();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->level, 0);
    EXPECT_EQ(report->ship, "MachineGun");
    // A score of 12000 with 2 lives and 3 stars gives 26000, or 21000 if the run was continued.
    EXPECT_EQ(report->finalScore,
              report->score + 3000 * report->lives + 1000 * report->stars + (report->continued ? 0 : 5000));
    EXPECT_GE(report->distance, 0);
    EXPECT_LE(report->distance, 100);
    EXPECT_GT(report->score, 0);
    EXPECT_EQ(Config::getInstance()->getSrats(), starsBefore + report->stars);
    EXPECT_GE(Config::getInstance()->getBs(0), report->finalScore);
    EXPECT_TRUE(report->progressSaved);
    EXPECT_TRUE(GameSceneTest::labelWithText(std::to_string(report->finalScore)) != nullptr);
    EXPECT_TRUE(GameSceneTest::labelWithText(std::to_string(report->distance) + "%") != nullptr);

    harness.stepSeconds(1.0);
    EXPECT_TRUE(screenshot(shotPath("game_results.png")));
}

} // namespace
