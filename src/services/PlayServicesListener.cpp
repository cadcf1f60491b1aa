#include "src/services/PlayServicesListener.h"

#include "engine/events/EventDispatcher.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/shell/PlatformShell.h"
#include "src/data/Config.h"
#include "src/data/LocalizedStrings.h"

namespace {
void dispatch(const char* name) {
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(name);
}
} // namespace

PlayServicesListener* PlayServicesListener::getInstance() {
    static PlayServicesListener* instance = new PlayServicesListener();
    return instance;
}

PlayServicesListener::PlayServicesListener() {
    installSignedInQuery();
}

void PlayServicesListener::installSignedInQuery() {
    Config::getInstance()->setSignedInQuery(
        [] { return !getInstance()->signedOutOnDevice && plugins::GameServices::isSignedIn(); });
}

void PlayServicesListener::reset() {
    gameLoaded = false;
    signedOutOnDevice = false;
    conflictName.clear();
    conflictCloud.clear();
    installSignedInQuery();
}

void PlayServicesListener::signOut() {
    // Marked first: a service that answers from inside the request finds the sign-out done.
    signedOutOnDevice = true;
    plugins::GameServices::signOut();
    applySignOut();
}

void PlayServicesListener::applySignOut() {
    // Subscribers still see the progress of the account that just left. The reset keeps that
    // progress aside and guards the cloud copy until this device loads it again.
    dispatch(eventSignedOut);
    if (!Config::getInstance()->resetForSignOut()) {
        // Nothing was reset (Config said why on stderr): the next player must know whose it is.
        plugins::PlatformShell::showToast(LocalizedStrings::getInstance()->get("signout_progress_kept"));
    }
}

void PlayServicesListener::onConnectionStatusChanged(int status) {
    switch (status) {
    case statusConnected:
        signedOutOnDevice = false;
        dispatch(eventSignedIn);
        break;
    case statusDisconnected:
        // The answer to a sign-out this device already made changes nothing more: a second reset
        // could wipe what the next player has earned since.
        if (!signedOutOnDevice) {
            applySignOut();
        }
        break;
    case statusConnectionError:
        dispatch(eventConnectionError);
        break;
    default:
        break;
    }
}

void PlayServicesListener::onScoreSubmitted(const std::string& leaderboard, int64_t score, bool isBestEver,
                                            bool isBestOfWeek, bool isBestOfDay) {
    if (score >= beatTheScoreThreshold && isBestEver) {
        plugins::GameServices::unlockAchievement(beatTheScoreAchievement);
    }
}

void PlayServicesListener::onGameSaved(bool success, const std::string& error) {
    if (success) {
        // The cloud now holds what this device chose to upload.
        Config::getInstance()->setCloudSaveUnloaded(false);
    } else {
        // Whoever asked for the save dropped the mark first; the cloud copy is still behind, so
        // the next automatic save must offer the progress again.
        Config::getInstance()->unsavedToCloud = true;
    }
    dispatch(success ? eventSaveOk : eventSaveFailed);
}

void PlayServicesListener::onGameLoaded(const plugins::SavedGame* game, const std::string& error) {
    if (!game) {
        if (error.empty()) {
            // The cloud holds no saved game, so there is nothing an automatic save could replace.
            Config::getInstance()->setCloudSaveUnloaded(false);
        }
        // An empty answer after a successful load is a trailing notice of that load and says
        // nothing; an answer carrying an error is a failed request that a scene is waiting on.
        if (!gameLoaded || !error.empty()) {
            dispatch(eventLoadFailed);
        }
        return;
    }
    if (!error.empty()) {
        dispatch(eventLoadFailed);
        return;
    }
    Config* config = Config::getInstance();
    if (game->size() > static_cast<size_t>(INT32_MAX) ||
        !config->setConfData(game->data(), static_cast<int>(game->size()))) {
        dispatch(eventLoadFailed);
        return;
    }
    config->saveFbs();
    config->unsavedToCloud = false;
    config->setCloudSaveUnloaded(false);
    gameLoaded = true;
    dispatch(eventLoadOk);
}

void PlayServicesListener::onSavedGameConflict(const plugins::SavedGame& thisDevice, const plugins::SavedGame& cloud) {
    conflictName = cloud.name;
    conflictCloud = cloud.bytes;
    dispatch(eventSaveConflict);
}

namespace {
/// `bytes` beside the progress file under the first free name with `suffix`, read back to be sure.
bool keepCopy(const std::vector<uint8_t>& bytes, const char* suffix) {
    auto* files = engine::FileUtils::getInstance();
    const std::string kept = engine::FileUtils::freeAsideName(Config::getInstance()->getFilePath(), suffix);
    std::vector<uint8_t> readBack;
    return !kept.empty() && files->writeFileAtomically(kept, bytes.data(), bytes.size()) &&
           files->readFile(kept, Config::maxFileSize, readBack) == engine::FileUtils::ReadStatus::Read &&
           readBack == bytes;
}
} // namespace

bool PlayServicesListener::resolveSaveConflict(bool keepThisDevice) {
    if (conflictCloud.empty()) {
        return false;
    }
    Config* config = Config::getInstance();
    const std::vector<uint8_t> device(config->getConfBytes(), config->getConfBytes() + config->getConfSize());
    if (!keepCopy(keepThisDevice ? conflictCloud : device, keepThisDevice ? cloudCopySuffix : deviceCopySuffix)) {
        return false;
    }
    const std::string name = conflictName;
    conflictName.clear();
    conflictCloud.clear();
    plugins::GameServices::resolveSavedGameConflict(name, keepThisDevice);
    return true;
}
