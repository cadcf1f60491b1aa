#pragma once

#include "src/scenes/CloudWaitLayer.h"

/// Asks for the cloud saved game "GameSave" and waits with a blinking cloud; the services bridge
/// puts the downloaded progress in place. Then the outcome and an "ok" button back to the settings
/// it was opened from (CloudWaitLayer: the time-out, the back key).
class LoadGameScene : public CloudWaitLayer {
public:
    static engine::Scene* createScene();
    static LoadGameScene* create();
    bool init() override;

protected:
    Exit exitTo() override;
};
