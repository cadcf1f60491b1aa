/*
 * Builds a scene around one layer that keeps the given name and shows it as a centred label at
 * double scale.
 */
#include "src/app/InterimScene.h"

#include "engine/base/Create.h"
#include "engine/scene/LabelAtlas.h"
#include "engine/scene/Scene.h"

engine::Scene* InterimScene::createScene(const std::string& target) {
    engine::Scene* scene = engine::Scene::create();
    if (!scene) {
        return nullptr;
    }
    // A failed layer still yields a scene, just an empty one; null means the scene itself failed.
    if (InterimScene* layer = create(target)) {
        scene->addChild(layer);
    }
    return scene;
}

InterimScene* InterimScene::create(const std::string& target) {
    return engine::createObject<InterimScene>(target);
}

bool InterimScene::init(const std::string& targetName) {
    if (!Layer::init()) {
        return false;
    }
    target = targetName;
    setName(target);
    // The game's bitmap font: 10 x 16 pixel cells from the space character on.
    title = engine::LabelAtlas::create(target, "fontmap2.png", 10, 16, ' ');
    // Without the label init still succeeds, so getTitle() can return null.
    if (title) {
        title->setScale(2.0f);
        title->setNormalizedPosition(engine::Vec2{0.5f, 0.5f});
        addChild(title);
    }
    return true;
}
