/*
 * Passes each static call of the game on to a single backend object for the whole process.
 * backend() chooses it anew on every call: the one given to setBackend, or the local one while
 * none is installed. No setting is kept here, so a listener or GDPR flag stays with the backend
 * that received it and is not carried over when another is installed. Install a backend before
 * init and setListener.
 */
#include "plugins/game_services/GameServices.h"

#include "plugins/game_services/LocalGameServices.h"

namespace plugins {

namespace {
// A function-local static is built on first use, so a setBackend call made during another file's
// static initialisation still finds it constructed.
std::unique_ptr<GameServicesBackend>& installed() {
    static std::unique_ptr<GameServicesBackend> backend;
    return backend;
}
} // namespace

LocalGameServices& GameServices::local() {
    // Never deleted, so it outlives the installed backend: code that runs at exit can still reach
    // it.
    static LocalGameServices* instance = new LocalGameServices();
    return *instance;
}

// The reference holds only until the next setBackend; fetch it for each call rather than keeping
// it.
GameServicesBackend& GameServices::backend() {
    if (installed()) {
        return *installed();
    }
    return local();
}

void GameServices::setBackend(std::unique_ptr<GameServicesBackend> backend) {
    // The assignment destroys the backend installed before, so this must not run from inside one
    // of that backend's own methods or callbacks.
    installed() = std::move(backend);
}

void GameServices::setGDPR(bool enabled) {
    backend().setGDPR(enabled);
}
bool GameServices::init() {
    return backend().init();
}
void GameServices::setListener(GameServicesListener* listener) {
    backend().setListener(listener);
}
GameServicesListener* GameServices::getListener() {
    return backend().getListener();
}
void GameServices::signIn(bool interactive) {
    backend().signIn(interactive);
}
void GameServices::signOut() {
    backend().signOut();
}
bool GameServices::isSignedIn() {
    return backend().isSignedIn();
}
void GameServices::submitScore(const std::string& leaderboard, int64_t score) {
    backend().submitScore(leaderboard, score);
}
void GameServices::showLeaderboard(const std::string& leaderboard) {
    backend().showLeaderboard(leaderboard);
}
void GameServices::unlockAchievement(const std::string& achievement) {
    backend().unlockAchievement(achievement);
}
void GameServices::showAchievements() {
    backend().showAchievements();
}
void GameServices::saveGame(const std::string& name, const uint8_t* bytes, size_t size) {
    backend().saveGame(name, bytes, size);
}
void GameServices::loadGame(const std::string& name) {
    backend().loadGame(name);
}
void GameServices::resolveSavedGameConflict(const std::string& name, bool keepThisDevice) {
    backend().resolveSavedGameConflict(name, keepThisDevice);
}
void GameServices::requestRunTickets(int level, int swipe) {
    backend().requestRunTickets(level, swipe);
}
bool GameServices::awaitRunTickets(double maxSeconds) {
    return backend().awaitRunTickets(maxSeconds);
}
bool GameServices::hasLinkCodes() {
    return backend().hasLinkCodes();
}
void GameServices::requestLinkCode(std::function<void(const std::string&, const std::string&)> done) {
    backend().requestLinkCode(std::move(done));
}
void GameServices::linkWithCode(const std::string& code) {
    backend().linkWithCode(code);
}
std::optional<RunTicket> GameServices::takeRunTicket(int level, int ship) {
    return backend().takeRunTicket(level, ship);
}
void GameServices::submitRun(const RunTicket& ticket, int64_t score, std::vector<uint8_t> replay, double gameSeconds) {
    backend().submitRun(ticket, score, std::move(replay), gameSeconds);
}

} // namespace plugins
