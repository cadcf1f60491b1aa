/*
 * Draws ships, breakables and pickups into an offscreen renderer, saves the result as PNG files
 * and probes single pixels, so that a node missing from the picture fails the test. A GameWorld is
 * built first and a Picture second, which hooks its renderer into the Director. Nodes then go into
 * the world's scene, time is advanced so that a frame is drawn, and after that the picture is
 * saved and read. Destruction runs in reverse, so the renderer is unhooked while the world still
 * exists.
 */
#include "engine/app/Director.h"
#include "engine/render/OffscreenRenderer.h"
#include "src/game/Bonus.h"
#include "src/game/Breakable.h"
#include "src/game/GameTables.h"
#include "src/game/Ship.h"
#include "tests/game/GameWorld.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace gametables;

namespace {

std::string shotDir() {
    const std::string dir = std::string(PYRELITH_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

/// The offscreen picture of a GameWorld; pixels are read with y up, in design points (1:1 here).
class Picture {
public:
    // The Director is handed the address of a member, so copying is deleted and the object must
    // stay put. The destructor's body runs before the member is destroyed, so the Director lets go
    // of the renderer in time.
    Picture() { engine::Director::getInstance()->setRenderer(&offscreen); }
    ~Picture() { engine::Director::getInstance()->setRenderer(nullptr); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Turns a y-up point into a row counted from the top: with a height of 1280, y = 1170 reads
    // row 110. A y of 0 would ask for row 1280, one past the last.
    engine::Color4B at(const engine::Vec2& p) const {
        return offscreen.getPixel(static_cast<int>(p.x), static_cast<int>(GameWorld::height - p.y));
    }
    bool isBlank(const engine::Vec2& p) const {
        engine::Color4B c = at(p);
        return c.r < 8 && c.g < 8 && c.b < 8;
    }

    engine::OffscreenRenderer offscreen{engine::Size{GameWorld::width, GameWorld::height}};
};

void show(engine::Node* node) {
    node->setOpacity(255);
}

TEST(ScreenshotTest, EveryBreakableKindTintAndPickup) {
    GameWorld world(true);
    Picture picture;
    ASSERT_TRUE(picture.offscreen.isValid());

    std::vector<engine::Vec2> centres;
    for (int kind = 0; kind < 12; ++kind) {
        Breakable* b =
            Breakable::create(static_cast<BreakableType>(kind), 3, BonusType::None, nullptr, ColorType::None);
        ASSERT_NE(b, nullptr);
        // Four columns and three rows, by remainder and integer division: kind 6 lands in column
        // 2, row 1, at (450, 980).
        engine::Vec2 at{90.0f + 180.0f * (kind % 4), 1170.0f - 190.0f * (kind / 4)};
        b->setPosition(at);
        show(b);
        world.scene->addChild(b, 1);
        centres.push_back(at);
    }
    for (int tint = 0; tint <= 24; ++tint) {
        Breakable* b = Breakable::create(BreakableType::Meteoroid, 1, BonusType::None, nullptr,
                                         static_cast<ColorType>(tint));
        engine::Vec2 at{72.0f + 144.0f * (tint % 5), 560.0f - 90.0f * (tint / 5)};
        b->setPosition(at);
        show(b);
        world.scene->addChild(b, 1);
        centres.push_back(at);
    }
    for (int pickup = 0; pickup < 4; ++pickup) {
        Bonus* bonus = Bonus::create(static_cast<BonusType>(pickup));
        ASSERT_NE(bonus, nullptr);
        engine::Vec2 at{90.0f + 180.0f * pickup, 70.0f};
        bonus->setPosition(at);
        world.scene->addChild(bonus, 1);
        centres.push_back(at);
    }
    world.frames(1);
    ASSERT_TRUE(picture.offscreen.savePng(shotDir() + "/game_breakables.png"));

    // Index 0 to 11 is a kind, 12 to 36 a tint and 37 to 40 a pickup, which is how to read a
    // failing trace.
    for (size_t i = 0; i < centres.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(picture.isBlank(centres[i]));
    }
    // Life bars under the boss (scaled with it) and under the upside-down enemy ship.
    for (engine::Vec2 bar : {engine::Vec2{130.0f, 904.0f}, engine::Vec2{280.0f, 765.0f}}) {
        // The probes depend on the grid above: (130, 904) is 40 right of and 76 below kind 4 at
        // (90, 980), and (280, 765) is 10 right of and 25 below kind 9 at (270, 790).
        engine::Color4B c = picture.at(bar);
        EXPECT_GT(c.g, 200);
        EXPECT_LT(c.r, 60);
    }
    // Tints reach the pixels: the pure blue meteoroid shows no red, the red one no blue to speak of.
    engine::Color4B blue = picture.at({72.0f + 144.0f * 4, 560.0f - 90.0f * 2});
    EXPECT_GT(blue.b, blue.r);
    // Column 0 of row 4 is tint 20, just as the blue probe in column 4 of row 2 is tint 14.
    engine::Color4B red = picture.at({72.0f, 560.0f - 90.0f * 4});
    EXPECT_GT(red.r, red.b);
}

TEST(ScreenshotTest, EachShipFiring) {
    const char* names[] = {"machine_gun", "three_way", "tank", "boomerang"};
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(names[kind]);
        // A new world for each kind keeps the previous ship's shots out of the tag search and the
        // picture.
        GameWorld world(true);
        Picture picture;
        Ship* ship = world.addShip(static_cast<WeaponType>(kind));
        if (kind == 1) {
            ship->addShield();
        }
        for (int volley = 0; volley < 5; ++volley) {
            ship->fire();
            world.step(0.12);
        }
        ASSERT_TRUE(picture.offscreen.savePng(shotDir() + "/game_ship_" + names[kind] + ".png"));
        EXPECT_FALSE(picture.isBlank(ship->getPosition()));
        // The latest shot is in the air above the ship.
        std::vector<engine::Node*> shots = testsupport::EngineHarness::findAllByTag(tagMissile);
        ASSERT_FALSE(shots.empty());
        EXPECT_FALSE(picture.isBlank(shots.back()->getPosition()));
        // Ten points below the top edge the picture must still be dark, which also proves that
        // isBlank() can fail the checks above.
        EXPECT_TRUE(picture.isBlank({ship->getPositionX(), 1270.0f}));
    }
}

} // namespace

namespace {

TEST(ScreenshotTest, TurboJetAndExplosions) {
    GameWorld world(true);
    Picture picture;
    Ship* ship = world.addShip(WeaponType::MachineGun);
    ship->startTurboEffect();
    Breakable* boss = Breakable::create(BreakableType::Boss, 1, BonusType::None, nullptr, ColorType::None);
    boss->setPosition({540.0f, 1050.0f});
    show(boss);
    world.scene->addChild(boss, 1);
    Breakable* rock =
        Breakable::create(BreakableType::Meteoroid, 1, BonusType::None, nullptr, ColorType::Amber);
    rock->setPosition({180.0f, 1050.0f});
    show(rock);
    world.scene->addChild(rock, 1);
    world.step(0.4);
    // Both were created with 1 as their second argument, so a single point of damage finishes them
    // and damage() returns true.
    EXPECT_TRUE(boss->damage(1));
    EXPECT_TRUE(rock->damage(1));
    world.step(0.15);
    ASSERT_TRUE(picture.offscreen.savePng(shotDir() + "/game_turbo_explosions.png"));
    // Sparks fill the places the two breakables burst from, in their colours.
    EXPECT_FALSE(picture.isBlank({180.0f, 1050.0f}));
    EXPECT_FALSE(picture.isBlank({540.0f, 1050.0f}));
}

} // namespace
