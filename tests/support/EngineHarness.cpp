/*
 * Puts the engine's shared singletons into a known state for one test, then drives the engine
 * through a headless backend. The constructor wires the backend, renderer and view into the
 * director and points the file utilities at this test's folders; the destructor undoes the wiring
 * and deletes the writable folder. Frames and input go through the backend, while the searches
 * start from whatever scene the director is running. Since the director is shared, only one
 * harness should be alive at a time: a second would replace the first one's wiring, and destroying
 * either detaches both.
 */
#include "tests/support/EngineHarness.h"

#include "engine/base/Random.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/platform/View.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scheduler/Scheduler.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <unistd.h>

namespace testsupport {

namespace {
// The process id, a random number and a counter keep folders apart between parallel test programs
// and between harnesses of one program. Errors go into the error code and are not reported, so a
// path comes back even when nothing could be created.
std::string makeTempFolder() {
    static std::atomic<int> counter{0};
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("pyrelith-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}() % 1000000) +
         "-" + std::to_string(counter++));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

void collect(engine::Node* root, const std::function<bool(engine::Node*)>& match,
             std::vector<engine::Node*>& out, bool firstOnly) {
    if (!root) {
        return;
    }
    root->walkInDrawOrder([&](engine::Node* node) {
        // The walk itself goes on after a hit; with firstOnly, a non-empty out merely stops
        // further matching. So out must start empty for a firstOnly search.
        if ((!firstOnly || out.empty()) && match(node)) {
            out.push_back(node);
        }
    });
}
} // namespace

EngineHarness::EngineHarness() : EngineHarness(Options{}) {}

EngineHarness::EngineHarness(const Options& options) : _backend(options.frameSize) {
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setBackend(&_backend);
    director->setRenderer(options.draw ? &_backend.getRenderer() : nullptr);
    engine::RefPtr<engine::View> view(_backend.createView("pyrelith-test"));
    view->setDesignResolutionSize(options.designSize.width, options.designSize.height,
                                  engine::ResolutionPolicy::ShowAll);
    director->setView(view.get());

    _writablePath = makeTempFolder();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(_writablePath);
    files->setAssetRoot(options.assetRoot.empty() ? buildAssetRoot() : options.assetRoot);
    files->setSearchPaths({});
    // Comes after the paths are set, so that anything read through FileUtils here is looked up in
    // this test's folders.
    engine::Settings::getInstance()->reload();
    // A fixed seed keeps a test's random draws independent of the tests that ran before it.
    engine::Random::shared().seed(5489u);
}

EngineHarness::~EngineHarness() {
    engine::Director* director = engine::Director::getInstance();
    // The reset runs while view, renderer and backend are still attached. The pointers are cleared
    // next because _backend is a member and dies right after this body, which would leave the
    // director pointing at a destroyed object.
    director->reset();
    director->setView(nullptr);
    director->setRenderer(nullptr);
    director->setBackend(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(_writablePath, ec);
}

std::string EngineHarness::buildAssetRoot() {
#ifdef PYRELITH_ASSET_ROOT
    return PYRELITH_ASSET_ROOT;
#else
    return {};
#endif
}

void EngineHarness::run(engine::Scene* scene) {
    engine::Director::getInstance()->runWithScene(scene);
}

void EngineHarness::stepFrames(uint64_t frames) {
    _backend.stepFrames(frames);
}

void EngineHarness::stepSeconds(double seconds) {
    const double step = engine::Director::getInstance()->getStep();
    // Returns before the cast below, where a negative count would turn into a huge unsigned one.
    // With a step of 1/60 s, 0.5 s gives 30 frames and 0.004 s rounds to none.
    if (seconds <= 0.0) {
        return;
    }
    _backend.stepFrames(static_cast<uint64_t>(std::llround(seconds / step)));
}

void EngineHarness::tap(const engine::Vec2& point, int id) {
    touchBegan(point, id);
    touchEnded(point, id);
}

void EngineHarness::key(engine::KeyCode code) {
    pressKey(code);
    releaseKey(code);
}

engine::Scene* EngineHarness::runningScene() {
    return engine::Director::getInstance()->getRunningScene();
}

// With no running scene the root is null, collect finds nothing and the result is nullptr.
engine::Node* EngineHarness::findByTag(int tag) {
    std::vector<engine::Node*> found;
    collect(
        runningScene(), [tag](engine::Node* n) { return n->getTag() == tag; }, found, true);
    return found.empty() ? nullptr : found.front();
}

engine::Node* EngineHarness::findByName(const std::string& name) {
    std::vector<engine::Node*> found;
    collect(
        runningScene(), [&name](engine::Node* n) { return n->getName() == name; }, found, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<engine::Node*> EngineHarness::findAllByTag(int tag) {
    std::vector<engine::Node*> found;
    collect(
        runningScene(), [tag](engine::Node* n) { return n->getTag() == tag; }, found, false);
    return found;
}

std::vector<engine::Node*> EngineHarness::findAllByName(const std::string& name) {
    std::vector<engine::Node*> found;
    collect(
        runningScene(), [&name](engine::Node* n) { return n->getName() == name; }, found, false);
    return found;
}

} // namespace testsupport
