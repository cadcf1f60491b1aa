#pragma once

#include "engine/scene/Node.h"
#include "engine/scene/SceneSystem.h"

#include <memory>

namespace engine {

class PhysicsContact;
class Stage;

/// Root of a running graph: as large as the design area, its bottom-left corner at the origin.
/// It may own a physics world, which the director steps while the scene runs.
class Scene : public Node {
public:
    Scene();
    static Scene* create();
    ~Scene() override;
    bool init() override;

    /// The scene owns the world from now on; the physics module supplies it.
    void setPhysicsSystem(std::unique_ptr<SceneSystem> system);
    SceneSystem* getPhysicsSystem() const { return _physics.get(); }
    bool hasPhysics() const { return _physics != nullptr; }

    /// One step of the scene's systems with scaled time; called by the director.
    void stepSystems(float scaledDt);
    /// Hands a contact that began in this scene's world to the contact listeners bound to its
    /// nodes, and to no other listener.
    void dispatchContactBegin(PhysicsContact& contact);

    /// The stage this scene's nodes share: the default one, which the director runs.
    Stage* getStage() const { return _stage; }

    void onEnter() override;
    void onExit() override;

private:
    Stage* _stage;
    std::unique_ptr<SceneSystem> _physics;
};

} // namespace engine
