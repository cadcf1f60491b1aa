#include "engine/ui/ImageView.h"
#include "engine/ui/Scale9Sprite.h"

#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

namespace {

using engine::ui::ImageView;

class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A 30 x 60 pixel frame of a made-up sheet is enough: nothing here draws.
        texture = engine::Texture::createWithSize("test-sheet", 128, 128);
        engine::SpriteFrameCache::getInstance()->addSpriteFrame(
            engine::SpriteFrame::create(texture, engine::Rect(10, 20, 30, 60)), "test_frame.png");
        harness.run(engine::Scene::create());
    }
    testsupport::EngineHarness harness;
    engine::RefPtr<engine::Texture> texture;
};

TEST_F(ImageViewTest, FrameImageAtItsOwnSizeOrStretchedInNinePatches) {
    EXPECT_EQ(ImageView::create("no_such_frame.png"), nullptr);
    ImageView* view = ImageView::create("test_frame.png");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getContentSize(), (engine::Size{30, 60}));
    ASSERT_TRUE(view->setScale9Size({200, 90}));
    EXPECT_EQ(view->getContentSize(), (engine::Size{200, 90}));
    EXPECT_FALSE(view->getSprite()->isVisible());

    // Corners keep their 10 x 20 size; the nine patches tile the whole 200 x 90.
    const std::vector<engine::Vertex> quads = view->getScale9Sprite()->buildQuads();
    ASSERT_EQ(quads.size(), 36u);
    EXPECT_FLOAT_EQ(quads[1].x, 10.0f);
    EXPECT_FLOAT_EQ(quads[2].y, 20.0f);
    EXPECT_FLOAT_EQ(quads.back().x, 200.0f);
    EXPECT_FLOAT_EQ(quads.back().y, 90.0f);
    // The bottom-left corner samples the frame's bottom-left texel region.
    EXPECT_FLOAT_EQ(quads[0].u, 10.0f / 128);
    EXPECT_FLOAT_EQ(quads[0].v, 80.0f / 128);
    EXPECT_FLOAT_EQ(quads[3].u, 20.0f / 128);
    EXPECT_FLOAT_EQ(quads[3].v, 60.0f / 128);
}

TEST_F(ImageViewTest, RotatedFramePatchesSampleTheTurnedRegion) {
    // Stored a quarter turn clockwise: a 30 x 60 image occupies 60 x 30 texels.
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::create(texture, engine::Rect(0, 0, 30, 60), true), "turned.png");
    auto* sprite = engine::ui::Scale9Sprite::create("turned.png");
    ASSERT_NE(sprite, nullptr);
    const std::vector<engine::Vertex> quads = sprite->buildQuads();
    ASSERT_EQ(quads.size(), 36u);
    // The image's bottom-left corner lies at the region's top-left.
    EXPECT_FLOAT_EQ(quads[0].u, 0.0f);
    EXPECT_FLOAT_EQ(quads[0].v, 0.0f);
    // The image's top-right corner lies at the region's bottom-right (60 x 30 texels).
    EXPECT_FLOAT_EQ(quads.back().u, 60.0f / 128);
    EXPECT_FLOAT_EQ(quads.back().v, 30.0f / 128);
}

TEST_F(ImageViewTest, ShrinksCornersWhenSmallerThanTheCaps) {
    auto* sprite = engine::ui::Scale9Sprite::create("test_frame.png");
    sprite->setContentSize({10, 20});
    const std::vector<engine::Vertex> quads = sprite->buildQuads();
    // No centre column or row is left: only the four corners, each half size.
    ASSERT_EQ(quads.size(), 16u);
    EXPECT_FLOAT_EQ(quads[1].x, 5.0f);
    EXPECT_FLOAT_EQ(quads[2].y, 10.0f);
}

} // namespace
