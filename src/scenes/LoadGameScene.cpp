#include "src/scenes/LoadGameScene.h"

#include "engine/base/Create.h"
#include "plugins/game_services/GameServices.h"
#include "src/common/Routes.h"
#include "src/common/SceneRecipes.h"
#include "src/services/PlayServicesListener.h"

namespace {
constexpr CloudWaitLayer::Transfer load{"loading_saved_game", "saved_game_loaded",
                                        "failed_to_load_saved_game", PlayServicesListener::eventLoadOk,
                                        PlayServicesListener::eventLoadFailed};
} // namespace

engine::Scene* LoadGameScene::createScene() {
    return SceneRecipes::sceneWith(create());
}

LoadGameScene* LoadGameScene::create() {
    return engine::createObject<LoadGameScene>();
}

bool LoadGameScene::init() {
    if (!initWait(load)) {
        return false;
    }
    // A service that never answers, or answers with nothing (an empty answer after an earlier
    // load of this run is not reported), must not keep the player here.
    waitForAnswer();
    plugins::GameServices::loadGame(savedGameName);
    return true;
}

CloudWaitLayer::Exit LoadGameScene::exitTo() {
    // The load is opened from the settings only, and hands back to them.
    return {Routes::make(Routes::installed().settings)};
}
