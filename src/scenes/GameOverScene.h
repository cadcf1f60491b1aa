#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"
#include "src/common/DesignerOptions.h"
#include "src/game/GameTables.h"

#include <functional>
#include <string>

namespace engine {
class Scene;
}

/// The results of a run: how the final score was made up, the level's best score and the distance
/// flown, a newly unlocked level and, after one, the rating panel. It submits the player's total
/// score to the leaderboard and hands over to the cloud save or to level selection.
class GameOverScene : public engine::Layer {
public:
    enum MENU_ITEM_ID { CONTINUE = 0, REVIEW_YES = 1, REVIEW_NO = 2 };

    static constexpr const char* leaderboard = "leaderboard_high_scores";
    /// Tag of the rating panel, the framed message above the two rating buttons.
    static constexpr int tagRatingPanel = 100;
    /// Height of the toasts, of the visible height: between the title and the rows.
    static constexpr float toastHeight = 0.835f;

    enum class Exit { LevelSelection, SaveGame };
    /// The hand-over rule: unsaved progress, automatic cloud saving on and a signed-in player lead
    /// to the cloud save; anything else to level selection. Clears Config's unsavedToCloud mark.
    static Exit chooseExit();

    /// `designer`: what the designer asked of the run; an invulnerable run goes on no leaderboard.
    static engine::Scene* createScene(int score, int livesLeft, int distancePercent, WeaponType weapon,
                                      bool nextLevelUnlocked, int starsCollected, int noExtraLifeBonus,
                                      const DesignerOptions& designer = {});
    static GameOverScene* create(int score, int livesLeft, int distancePercent, WeaponType weapon,
                                 bool nextLevelUnlocked, int starsCollected, int noExtraLifeBonus,
                                 const DesignerOptions& designer = {});

    using engine::Layer::init;
    virtual bool init(int score, int livesLeft, int distancePercent, WeaponType weapon,
                      bool nextLevelUnlocked, int starsCollected, int noExtraLifeBonus,
                      const DesignerOptions& designer = {});

    void addButton(const engine::Size& size, const engine::Vec2& position, int id, const std::string& text,
                   bool richText);
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

private:
    void addRow(float y, const std::string& left, const std::string& right, float textX);
    void leave();

    bool leaving = false;
};
