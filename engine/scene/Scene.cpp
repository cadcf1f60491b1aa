/*
 * Sets up the root node of a graph, sized to the stage's window, and ties an optional physics
 * system to its life cycle. The system is told of entering and leaving after Node has done its own
 * part of each. Contacts go to the stage's dispatcher together with this scene.
 */
#include "engine/scene/Scene.h"

#include "engine/base/Create.h"
#include "engine/events/EventDispatcher.h"
#include "engine/scene/Stage.h"

namespace engine {

Scene::Scene() : _stage(Stage::getDefault()) {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(anchorMiddle);
}

Scene::~Scene() = default;

Scene* Scene::create() {
    return createObject<Scene>();
}

bool Scene::init() {
    if (!Node::init()) {
        return false;
    }
    setContentSize(_stage->getWinSize());
    return true;
}

void Scene::setPhysicsSystem(std::unique_ptr<SceneSystem> system) {
    // The old system must get its exit call here, because the assignment below destroys it.
    if (_physics && isRunning()) {
        _physics->onSceneExit(*this);
    }
    _physics = std::move(system);
    if (_physics && isRunning()) {
        _physics->onSceneEnter(*this);
    }
}

void Scene::stepSystems(float scaledDt) {
    if (_physics) {
        _physics->step(scaledDt);
    }
}

void Scene::dispatchContactBegin(PhysicsContact& contact) {
    _stage->getEventDispatcher()->dispatchContactBegin(contact, this);
}

void Scene::onEnter() {
    Node::onEnter();
    if (_physics) {
        _physics->onSceneEnter(*this);
    }
}

void Scene::onExit() {
    Node::onExit();
    if (_physics) {
        _physics->onSceneExit(*this);
    }
}

} // namespace engine
