#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/events/KeyCode.h"
#include "engine/platform/headless/HeadlessBackend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
} // namespace engine

namespace testsupport {

/// Starts the director headless for one test: a fresh director state, a view with the given
/// design resolution (show-all), a temporary writable folder of its own and the asset root of
/// the build. Destroying it resets the director and deletes the folder.
class EngineHarness {
public:
    struct Options {
        engine::Size frameSize{540, 960};
        engine::Size designSize{540, 960};
        /// Empty: the build's asset root.
        std::string assetRoot;
        /// Feed frames through the headless renderer (off by default: tests rarely need drawing).
        bool draw = false;
    };

    EngineHarness();
    explicit EngineHarness(const Options& options);
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    engine::HeadlessBackend& backend() { return _backend; }
    const std::string& writablePath() const { return _writablePath; }
    static std::string buildAssetRoot();

    /// Runs `scene` as the first scene and steps nothing yet.
    void run(engine::Scene* scene);

    void stepFrames(uint64_t frames);
    /// Enough fixed steps to cover `seconds` of unscaled simulation time (rounded to the nearest step).
    void stepSeconds(double seconds);

    void touchBegan(const engine::Vec2& point, int id = 0) { _backend.touchBegan(point, id); }
    void touchMoved(const engine::Vec2& point, int id = 0) { _backend.touchMoved(point, id); }
    void touchEnded(const engine::Vec2& point, int id = 0) { _backend.touchEnded(point, id); }
    /// Began and ended at the same point, within one frame.
    void tap(const engine::Vec2& point, int id = 0);
    void pressKey(engine::KeyCode key) { _backend.keyPressed(key); }
    void releaseKey(engine::KeyCode key) { _backend.keyReleased(key); }
    /// Pressed, then released.
    void key(engine::KeyCode key);

    /// Recursive searches under the running scene (the scene itself included), in draw order.
    static engine::Node* findByTag(int tag);
    static engine::Node* findByName(const std::string& name);
    static std::vector<engine::Node*> findAllByTag(int tag);
    static std::vector<engine::Node*> findAllByName(const std::string& name);
    static engine::Scene* runningScene();

private:
    engine::HeadlessBackend _backend;
    std::string _writablePath;
};

} // namespace testsupport
