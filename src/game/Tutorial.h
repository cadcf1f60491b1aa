#pragma once

#include "src/game/GameTables.h"
#include "src/game/PlayField.h"

#include <cstdint>
#include <vector>

namespace engine {
class LabelAtlas;
class Scene;
} // namespace engine

namespace zelnarok::fbs {
struct Action;
struct Timeline;
} // namespace zelnarok::fbs

/// The practice run a new player flies once: a fixed script built in code, steered and fired as
/// in a real game but with nothing at stake (no score, HUD, lives or game over; a lost ship comes
/// back). When the script has run out it shows "PRACTICE COMPLETED" and goes to the main menu.
/// The back key pauses it under a "skip practice?" question: yes goes to the main menu as its end
/// does, no (or the back key again) lets it go on.
/// The field, steering, contact rules, turbo and shake are its `PlayField`'s, as in a real game.
class Tutorial : public PlayField {
public:
    static constexpr int tagPracticeLabel = 130;
    static constexpr int tagSwipeHint = 131;
    static constexpr int tagCompletedLabel = 132;
    static constexpr int tagPlayback = 133;
    /// The breakable value of the script's Wait actions; it names no kind.
    static constexpr int8_t noBreakable = 12;
    static constexpr float overSeconds = 8.0f;
    static constexpr float overFadeSeconds = 0.5f;

    /// A scene with a gravity-free physics world holding one Tutorial; null when it cannot be built.
    static engine::Scene* createScene(WeaponType weapon);
    static Tutorial* create(WeaponType weapon);

    using engine::Layer::init;
    /// False only when the layer itself cannot be set up.
    virtual bool init(WeaponType weapon);

    /// The practice script as a finished flatbuffers image of one Timeline (no file identifier).
    static std::vector<uint8_t> build_timeline();
    /// The script of this run, read from `practiceTimeline`.
    const zelnarok::fbs::Timeline* getTimeline() const;

    void newGame(WeaponType weapon);
    void onAction();
    void populateUfo(const zelnarok::fbs::Action* action);

    /// Destroying costs nothing and scores nothing: the blow is dealt and the explosion heard.
    bool hitUfo(Breakable* breakable, int damage) override;
    void hitShip() override;
    void showCompleted();
    void onOver();
    /// The back key: the practice paused under the skip question. True when the question opened
    /// (false when it was already up, or could not be shown).
    bool askSkip();
    static constexpr const char* skipDialogName = "practice.skip";
    bool isPracticePaused() const { return practicePaused; }

    engine::LabelAtlas* practiceLabel = nullptr;
    bool practicePaused = false;
    engine::LabelAtlas* swipeHintLabel = nullptr;
    std::vector<uint8_t> practiceTimeline;
    int actionIndex = 0;

private:
    void runDelayThenAction(float seconds);
};
