// Cloud-save bytes: whatever the game service hands back, the bridge either replaces the progress
// with a valid image and says "EventGameLoadOk", or keeps the progress and says "EventGameLoadFailed".
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "plugins/game_services/SavedGame.h"
#include "src/data/Config.h"
#include "src/services/PlayServicesListener.h"
#include "tests/fuzz/FuzzSupport.h"

#include <string>
#include <vector>

namespace {

// Carries the outcome from the event listeners back to the fuzz entry, which clears it before each
// load and compares it with the expected event name afterwards.
std::string lastEvent;

// The fuzzer calls the entry many times in one process, so the static flag keeps a second pair of
// listeners from being added. Each lambda copies `name`, since the loop variable is gone when the
// event fires.
void listenOnce() {
    static bool listening = false;
    if (listening) {
        return;
    }
    listening = true;
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name : {PlayServicesListener::eventLoadOk, PlayServicesListener::eventLoadFailed}) {
        dispatcher->addCustomEventListener(name, [name](engine::EventCustom*) { lastEvent = name; });
    }
}

// Returns a copy, so a snapshot taken before a load can still be compared after it.
std::vector<uint8_t> progressBytes() {
    Config* config = Config::getInstance();
    return std::vector<uint8_t>(config->getConfBytes(), config->getConfBytes() + config->getConfSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::FileUtils::getInstance()->setWritablePath(fuzzsupport::scratchFolder());
    listenOnce();
    Config* config = Config::getInstance();
    // Reads the starting progress from the scratch folder, which keeps its files between inputs,
    // so `before` may be what an earlier input left there.
    config->reopen();
    config->loadFbs();
    const std::vector<uint8_t> before = progressBytes();

    plugins::SavedGame game;
    game.name = "progress";
    game.bytes.assign(data, data + size);
    lastEvent.clear();
    PlayServicesListener::getInstance()->onGameLoaded(&game, "");

    const bool valid = Config::isValidProgress(data, size);
    if (lastEvent != (valid ? PlayServicesListener::eventLoadOk : PlayServicesListener::eventLoadFailed)) {
        fuzzsupport::broken("a load reports exactly one outcome, ok only for a valid image");
    }
    if (progressBytes() != (valid ? game.bytes : before)) {
        fuzzsupport::broken("only valid bytes replace the progress");
    }
    // Reopening and loading again makes this second comparison test the file; a load that changed
    // only memory would pass the check above and fail here.
    config->reopen();
    config->loadFbs();
    if (progressBytes() != (valid ? game.bytes : before)) {
        fuzzsupport::broken("the progress file holds what memory holds after a cloud load");
    }
    return 0;
}
