/*
 * Holds the process's one route table, built on first use, and has the director switch scenes,
 * refusing a null one.
 */
#include "src/common/Routes.h"

#include "engine/platform/Director.h"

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
