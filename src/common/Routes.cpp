/*
 * Holds the process's one route table, which starts empty on first use, and carries out scene
 * changes through the director.
 */
#include "src/common/Routes.h"

#include "engine/app/Director.h"

Routes& Routes::installed() {
    static Routes table;
    return table;
}

bool Routes::go(engine::Scene* next, float fadeSeconds) {
    if (!next) {
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    if (fadeSeconds > 0.0f) {
        director->replaceScene(next, fadeSeconds);
    } else {
        director->replaceScene(next);
    }
    return true;
}

Routes::Step Routes::back(RETURN_SCENE_ID target) {
    const Routes& routes = installed();
    switch (target) {
    case RETURN_TO_MENU:
        return {make(routes.menu)};
    case RETURN_TO_SETTINGS:
        return {make(routes.settings)};
    case RETURN_TO_LEVELS:
        return {make(routes.levelSelection), returnToLevelsFadeSeconds};
    }
    // Reached only by a value outside the enum; the empty step has a null scene, which go()
    // refuses.
    return {};
}
