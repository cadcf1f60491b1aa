#pragma once

#include "src/scenes/CloudWaitLayer.h"

/// Uploads the progress bytes as the cloud saved game "GameSave" and waits for the answer with a
/// blinking cloud; then shows the outcome and an "ok" button that leads to the return target
/// (CloudWaitLayer: the time-out, the back key). A save that times out or is left unanswered
/// marks the progress unsaved to the cloud again.
///
/// A save that meets a cloud copy another device changed puts the choice in words: keep this
/// device's progress or take the cloud's (the copy not kept is kept aside, see
/// PlayServicesListener::resolveSaveConflict); the wait then goes on for that save or load.
///
/// The automatic save (the one that returns to level selection) uploads nothing while the cloud
/// copy has not been loaded since a sign-out reset this device's progress: it says that the cloud
/// save was kept, how to load or replace it, and offers "ok".
class SaveGameScene : public CloudWaitLayer {
public:
    using RETURN_SCENE_ID = Routes::RETURN_SCENE_ID;
    using enum Routes::RETURN_SCENE_ID;
    /// The conflict's two choices (CloudWaitLayer's OK is 0).
    enum CONFLICT_ITEM_ID { KEEP_THIS_DEVICE = 1, TAKE_THE_CLOUD = 2 };
    /// Node name of the conflict's explanation.
    static constexpr const char* conflictMessageName = "save_conflict_message";

    /// Node name of the explanation shown when the cloud copy is kept.
    static constexpr const char* keptMessageName = "cloud_save_kept_message";

    static engine::Scene* createScene(RETURN_SCENE_ID returnTo);
    static SaveGameScene* create(RETURN_SCENE_ID returnTo);
    using engine::Layer::init;
    virtual bool init(RETURN_SCENE_ID returnTo);

    void showCloudCopyKept();
    /// The cloud copy differs: the explanation and the two choices, the wait suspended.
    void showConflict();
    void choose(bool keepThisDevice);

    RETURN_SCENE_ID getReturnTo() const { return returnTo; }

protected:
    void onAnswerOverdue() override;
    void onLeftUnanswered() override;
    Routes::Step exitTo() override;

private:
    void clearConflict();

    RETURN_SCENE_ID returnTo = RETURN_TO_MENU;
    bool choosing = false;
    /// The player took the cloud's copy: the answer is a load's.
    bool tookCloud = false;
};
