#pragma once

namespace engine {

class Scene;

/// A per-scene simulation (the physics world) that the director steps once per fixed step, after
/// timers and actions, with the step already multiplied by the scheduler's time scale.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    virtual void step(float scaledDt) = 0;
    /// Called when the owning scene enters or leaves the running graph.
    virtual void onSceneEnter(Scene& scene) {}
    virtual void onSceneExit(Scene& scene) {}
};

} // namespace engine
