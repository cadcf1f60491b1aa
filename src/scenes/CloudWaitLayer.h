#pragma once

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"

#include <string>

namespace engine {
class EventCustom;
class LabelAtlas;
class Scene;
} // namespace engine

/// What the cloud save and the cloud load share: the title, the frame, the blinking cloud and the
/// status line while the service is asked, then the outcome and an "ok" button that leads on.
/// Without an answer within answerTimeoutSeconds the wait ends as a failure; the back key leaves as
/// "ok" does, answered or not. A scene says what it transfers (its texts and answer events), starts
/// the transfer, and where it leads.
class CloudWaitLayer : public engine::Layer {
public:
    enum MENU_ITEM_ID { OK = 0 };

    /// The name of the one cloud saved game.
    static constexpr const char* savedGameName = "GameSave";
    /// Tag of the cloud icon.
    static constexpr int iconTag = 1;
    static constexpr float answerTimeoutSeconds = 15.0f;

    /// The localised texts and the answer events of one kind of transfer.
    struct Transfer {
        const char* waitingKey;
        const char* succeededKey;
        const char* failedKey;
        const char* succeededEvent;
        const char* failedEvent;
    };

    /// The button recipe on this layer, reporting to onTouchEvent.
    void addButton(const engine::Size& size, const engine::Vec2& position, int id, const std::string& text);
    void onTouchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    /// Handles both answer events of the transfer (the load's onGameLoad, the save's onGameSave).
    void onAnswer(engine::EventCustom* event);
    /// The outcome text and the "ok" button; every answer adds one, as does the time-out (a failure).
    void showOutcome(bool succeeded);
    /// To where the scene leads, what "ok" and the back key do; once.
    void leave();

    engine::LabelAtlas* getStatusLabel() const { return statusLabel; }

protected:
    /// Where the scene leads and through how long a fade.
    struct Exit {
        engine::Scene* next = nullptr;
        float fadeSeconds = 0.0f;
    };

    /// Builds the waiting screen for `transfer` (which must outlive the layer) and listens for its
    /// answers and the back key. The scene then starts its transfer, or answers at once.
    bool initWait(const Transfer& transfer);
    /// Starts the answer's time limit; the scene calls it as it asks the service.
    void waitForAnswer();
    /// Ends the wait with `text` in the status line and the "ok" button.
    void showAnswer(const std::string& text);
    /// The answer is overdue: by default it is shown as a failure.
    virtual void onAnswerOverdue();
    /// The player leaves before any answer came.
    virtual void onLeftUnanswered() {}
    /// The scene "ok" leads to; none leaves the player here.
    virtual Exit exitTo() = 0;

private:
    const Transfer* transfer = nullptr;
    engine::LabelAtlas* statusLabel = nullptr;
    bool answered = false;
    bool left = false;
};
