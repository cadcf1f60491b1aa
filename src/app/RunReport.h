#pragma once

#include "src/common/RunRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// What one run of the app did, printed by `pyrelith --report`: the scenes in the order they
/// became the running scene, the last game run and the length of the run. One per process; the
/// game scene records its runs through the `RunRecord` the app installs.
class RunReport : public RunRecord {
public:
    struct SceneEntry {
        /// Class name of the scene's content, e.g. "BootLayer".
        std::string name;
        /// Unscaled fixed-step simulation seconds at which it became the running scene.
        double time = 0.0;
    };

    /// The last game run.
    using Game = GameRecord;

    /// How a window drew and how long it took to start; only windowed runs have one.
    struct Window {
        /// "gpu" or "software".
        std::string renderer;
        std::string reason;
        /// Milliseconds from the launcher's start to: SDL video started, renderer made, boot scene
        /// set up (its assets loaded), first frame presented.
        double videoMs = 0.0, rendererMs = 0.0, bootSceneMs = 0.0, firstFrameMs = 0.0;
        /// Frames the window presented and frames skipped because they were the last one again.
        uint64_t framesPresented = 0, framesSkipped = 0;
    };

    static RunReport* getInstance();

    void addScene(const std::string& name, double time);
    const std::vector<SceneEntry>& getScenes() const { return scenes; }

    /// Starts a new game record, replacing the previous one, and returns it for filling in.
    Game& recordGame(int level, const std::string& ship) override;
    /// The current game record; nullptr when no game ran.
    Game* getGame() override { return game ? &*game : nullptr; }

    void setRunLength(uint64_t frameCount, double simulatedSeconds);
    void setSeed(uint32_t value) { seed = value; }
    void setWindow(const Window& value) { window = value; }

    /// One JSON object: "scenes", "game" (null when no game ran), "frames", "seconds", "seed", and
    /// "window" in a windowed run.
    std::string toJson() const;

    /// Forgets every scene, game, frame count, seed and window recorded so far.
    void clear();

private:
    RunReport() = default;

    std::vector<SceneEntry> scenes;
    std::optional<Game> game;
    uint64_t frames = 0;
    double seconds = 0.0;
    std::optional<uint32_t> seed;
    std::optional<Window> window;
};
