/*
 * Collects what happens in a run in one process-wide object and turns it into JSON on request.
 * Scenes are appended as they come, while the game, seed and window are optionals that hold the
 * latest value or nothing. Recording only stores values; toJson reads them without changing
 * anything, so it can be called repeatedly, and clear empties the same object for another run.
 */
#include "src/app/RunReport.h"

#include "engine/app/Director.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

namespace {
// Step counts times 1/60 are not exact in binary; microseconds keep "3.0" from printing
// as 2.9999999999999996.
double roundedSeconds(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}
} // namespace

RunReport* RunReport::getInstance() {
    // Allocated once on first use and never deleted, so the pointer stays valid until the process
    // ends, even while other statics are being destroyed.
    static RunReport* instance = new RunReport();
    return instance;
}

void RunReport::addScene(const std::string& name, double time) {
    scenes.push_back(SceneEntry{name, time});
}

// The reference points into the optional itself. A second call overwrites the same storage, so an
// older reference then shows the new game; clear() destroys the record and leaves such references
// dangling.
RunReport::Game& RunReport::recordGame(int level, const std::string& ship) {
    game = Game{}; // clang cannot default-construct a nested aggregate through emplace()
    game->level = level;
    game->ship = ship;
    game->startedAt = engine::Director::getInstance()->getSimulationTime();
    return *game;
}


void RunReport::setRunLength(uint64_t frameCount, double simulatedSeconds) {
    frames = frameCount;
    seconds = simulatedSeconds;
}

std::string RunReport::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
    auto key = [&out](const char* name) { out.Key(name); };
    // Passes the length explicitly, so the text does not end early at an embedded zero byte.
    auto text = [&out](const std::string& value) {
        out.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };

    out.StartObject();
    key("scenes");
    out.StartArray();
    for (const SceneEntry& scene : scenes) {
        out.StartObject();
        key("name");
        text(scene.name);
        key("time");
        out.Double(roundedSeconds(scene.time));
        out.EndObject();
    }
    out.EndArray();

    key("game");
    if (!game) {
        out.Null();
    } else {
        out.StartObject();
        key("level");
        out.Int(game->level);
        key("ship");
        text(game->ship);
        key("score");
        out.Int64(game->score);
        key("final_score");
        out.Int64(game->finalScore);
        key("lives");
        out.Int(game->lives);
        key("distance");
        out.Int(game->distance);
        key("stars");
        out.Int(game->stars);
        key("continued");
        out.Bool(game->continued);
        key("achievements");
        out.StartArray();
        for (const std::string& name : game->achievements) {
            text(name);
        }
        out.EndArray();
        key("progress_saved");
        out.Bool(game->progressSaved);
        key("won");
        out.Bool(game->won);
        key("losses");
        out.StartArray();
        for (const Game::Loss& loss : game->losses) {
            out.StartObject();
            key("time");
            out.Double(roundedSeconds(loss.time));
            key("action");
            out.Int(loss.action);
            // A negative release leaves the key out altogether, while 0 is still written, so a
            // reader must allow for its absence.
            if (loss.release >= 0) {
                key("release");
                out.Int(loss.release);
            }
            out.EndObject();
        }
        out.EndArray();
        // Written only when true; a missing key means the run was an ordinary one.
        if (game->invulnerable) {
            key("invulnerable");
            out.Bool(true);
        }
        out.EndObject();
    }

    key("frames");
    out.Uint64(frames);
    key("seconds");
    out.Double(roundedSeconds(seconds));
    // Tests whether a seed was set, not its value, so a seed of 0 is still reported.
    if (seed) {
        key("seed");
        out.Uint(*seed);
    }
    if (window) {
        // Rounds to a tenth of a millisecond: 12.34 becomes 123.4, then 123, and prints as 12.3.
        auto millis = [](double ms) { return std::round(ms * 10.0) / 10.0; };
        key("window");
        out.StartObject();
        key("renderer");
        text(window->renderer);
        key("reason");
        text(window->reason);
        key("start_ms");
        out.StartObject();
        key("video");
        out.Double(millis(window->videoMs));
        key("renderer");
        out.Double(millis(window->rendererMs));
        key("boot_scene");
        out.Double(millis(window->bootSceneMs));
        key("first_frame");
        out.Double(millis(window->firstFrameMs));
        out.EndObject();
        key("frames_presented");
        out.Uint64(window->framesPresented);
        key("frames_skipped");
        out.Uint64(window->framesSkipped);
        out.EndObject();
    }
    out.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The object itself survives, but pointers from getGame() and references from recordGame() are no
// longer valid afterwards.
void RunReport::clear() {
    scenes.clear();
    game.reset();
    frames = 0;
    seconds = 0.0;
    seed.reset();
    window.reset();
}
