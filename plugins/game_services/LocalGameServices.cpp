/*
 * Acts as an online game service backed by a local store. A request opens the store if needed and
 * gives answerLater a closure, which waits in a queue sorted by simulated due time. A scheduler
 * callback runs pump, which calls the closures that are due; they check the account and the
 * faults, change the store and notify the listener. The two show methods skip the queue and read
 * the store at once. Nothing here is locked, so requests and the scheduler must share one thread.
 */
#include "plugins/game_services/LocalGameServices.h"

#include "engine/base/ErrorLog.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/ui/Dialog.h"
#include "plugins/game_services/GameServicesListener.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace plugins {

namespace {
// With the object's address this identifies the scheduler entry, so scheduling, checking and
// unscheduling must use the same pair.
constexpr const char* pumpKey = "local-game-services-answers";

// System time rather than a steady clock, because score times are stored and must still compare
// after a restart.
int64_t wallClockSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

ServiceFaults faultsFrom(const std::string& text, const std::string& source) {
    std::vector<std::string> unknown;
    ServiceFaults faults = ServiceFaults::parse(text, &unknown);
    for (const std::string& name : unknown) {
        engine::ErrorLog::reportOnce("game services: unknown fault \"" + name + "\" in " + source);
    }
    return faults;
}
} // namespace

LocalGameServices::LocalGameServices() : clock(wallClockSeconds), presenter(defaultPresenter()) {}

LocalGameServices::Presenter LocalGameServices::defaultPresenter() {
    // Reads texts when a screen is shown, so words set later through setTexts need no new
    // presenter.
    return [this](const std::string& title, const std::vector<std::string>& lines) {
        engine::ui::Dialog::show(overlayName, title, lines, texts.close);
    };
}

std::string LocalGameServices::titleOf(const std::string& identifier) const {
    std::string title = texts.nameOf ? texts.nameOf(identifier) : std::string();
    return title.empty() ? identifier : title;
}

namespace {
/// `pattern` with its first "%s" replaced by `value` (appended when it has none).
std::string withValue(const std::string& pattern, const std::string& value) {
    // Plain text search, not a printf format: "Best today: %s" with "42" gives "Best today: 42",
    // and a bare "Best" gives "Best 42".
    const std::size_t at = pattern.find("%s");
    return at == std::string::npos ? pattern + " " + value : pattern.substr(0, at) + value + pattern.substr(at + 2);
}
} // namespace

void LocalGameServices::setPresenter(Presenter value) {
    presenter = value ? std::move(value) : defaultPresenter();
}

LocalGameServices::~LocalGameServices() {
    // The scheduled lambda holds a bare `this`; left in place it could call pump on a destroyed
    // object.
    engine::Director::getInstance()->getScheduler()->unschedule(pumpKey, this);
}

bool LocalGameServices::init() {
    const std::string folder = engine::FileUtils::getInstance()->getWritablePath() + folderName + "/";
    const bool ok = store.open(folder);
    // Set even when the store failed to open, so ensureOpen does not try again on each request.
    opened = true;
    ServiceFaults fromEnvironment;
    if (const char* value = std::getenv(faultsVariable)) {
        fromEnvironment = faultsFrom(value, faultsVariable);
    }
    const std::string setting = engine::Settings::getInstance()->getStringForKey(faultsSetting, "");
    // Replaces whatever setFaults gave before, so faults set by hand must come after the store is
    // opened.
    faults = fromEnvironment | faultsFrom(setting, std::string("setting ") + faultsSetting);
    return ok;
}

void LocalGameServices::ensureOpen() {
    if (!opened) {
        init();
    }
}

void LocalGameServices::setClock(std::function<int64_t()> value) {
    clock = value ? std::move(value) : std::function<int64_t()>(wallClockSeconds);
}

void LocalGameServices::reset() {
    // Waiting answers are dropped, or they would run against the new, unopened store. With
    // `opened` false the next request runs init again.
    engine::Director::getInstance()->getScheduler()->unschedule(pumpKey, this);
    queue.clear();
    store = LocalServicesStore();
    opened = false;
    gdpr = false;
    listener_ = nullptr;
    latency = defaultLatency;
    faults = ServiceFaults();
    clock = wallClockSeconds;
    presenter = defaultPresenter();
}

void LocalGameServices::answerLater(std::function<void()> deliver) {
    // Tested when the request is made, while the closures test the other faults on delivery; an
    // answer already queued still arrives if hang is set later.
    if (faults.hang) {
        // The request is lost with its answer: nothing changes and nobody is told.
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    Pending pending;
    // Fixed here, so a later setLatency does not move waiting answers. A request at 1.0 with
    // latency 0.3 is due at 1.3; one at 1.1 with latency 0 is due at 1.1 and goes first.
    pending.due = director->getSimulationTime() + latency;
    pending.sequence = sequence++;
    pending.deliver = std::move(deliver);
    // Kept sorted by due time; equal times keep the order of the requests.
    auto at = std::upper_bound(queue.begin(), queue.end(), pending, [](const Pending& a, const Pending& b) {
        return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
    });
    queue.insert(at, std::move(pending));
    engine::Scheduler* scheduler = director->getScheduler();
    if (!scheduler->isScheduled(pumpKey, this)) {
        scheduler->schedule([this](float) { pump(); }, this, 0.0f, engine::Scheduler::repeatForever, 0.0f,
                            false, pumpKey);
    }
}

void LocalGameServices::pump() {
    // A small tolerance so that a latency of a whole number of steps lands on its frame.
    const double now = engine::Director::getInstance()->getSimulationTime() + 1e-9;
    while (!queue.empty() && queue.front().due <= now) {
        // Moved out and erased before the call, because deliver can insert into the queue or clear
        // it through reset, which would destroy a closure still running in it.
        std::function<void()> deliver = std::move(queue.front().deliver);
        queue.erase(queue.begin());
        // The listener may make new requests from here; they join the queue behind this one.
        deliver();
    }
    if (queue.empty()) {
        engine::Director::getInstance()->getScheduler()->unschedule(pumpKey, this);
    }
}

void LocalGameServices::notify(const std::function<void(GameServicesListener&)>& call) {
    // Looked up on delivery, so the answer goes to whoever listens then. Without a listener it is
    // dropped, but a store change made before it stays.
    if (listener_) {
        call(*listener_);
    }
}

bool LocalGameServices::isSignedIn() const {
    // Being const, this cannot open the store, so it is false until init or a first request has
    // done so.
    return opened && store.isSignedIn();
}

void LocalGameServices::signIn(bool interactive) {
    ensureOpen();
    answerLater([this, interactive] {
        // Without the player's say, only an account that is still signed in comes back; without
        // its folder the service has nowhere to keep anything.
        if (!store.isOpen()) {
            engine::ErrorLog::reportOnce("game services: sign-in failed: " + store.getOpenError());
        }
        if (!store.isOpen() || faults.offline || faults.signIn || (!interactive && !store.isSignedIn())) {
            notify([](GameServicesListener& l) {
                l.onConnectionStatusChanged(GameServicesListener::statusConnectionError);
            });
            return;
        }
        store.setSignedIn(true);
        notify([](GameServicesListener& l) {
            l.onConnectionStatusChanged(GameServicesListener::statusConnected);
        });
    });
}

void LocalGameServices::signOut() {
    ensureOpen();
    // The device forgets its player at once, as a phone's service does; only the answer waits
    // (and is lost with a service that hangs).
    store.setSignedIn(false);
    answerLater([this] {
        notify([](GameServicesListener& l) {
            l.onConnectionStatusChanged(GameServicesListener::statusDisconnected);
        });
    });
}

void LocalGameServices::submitScore(const std::string& leaderboard, int64_t score) {
    ensureOpen();
    // Captured by value, since the caller's string may be gone when the answer runs. The clock is
    // read then too, so the stored time is that of the answer.
    answerLater([this, leaderboard, score] {
        if (!store.isSignedIn() || faults.offline) {
            return;
        }
        const LocalServicesStore::ScoreFlags flags = store.recordScore(leaderboard, score, clock());
        notify([&](GameServicesListener& l) {
            l.onScoreSubmitted(leaderboard, score, flags.bestEver, flags.bestOfWeek, flags.bestOfDay);
        });
    });
}

void LocalGameServices::unlockAchievement(const std::string& achievement) {
    ensureOpen();
    answerLater([this, achievement] {
        if (!store.isSignedIn() || faults.offline) {
            return;
        }
        const bool newly = store.unlockAchievement(achievement, clock());
        notify([&](GameServicesListener& l) { l.onAchievementUnlocked(achievement, newly); });
    });
}

// Faults and latency play no part here, and a score whose answer is still waiting is not listed
// yet.
void LocalGameServices::showLeaderboard(const std::string& leaderboard) {
    ensureOpen();
    if (!store.isSignedIn()) {
        return;
    }
    std::vector<std::string> lines;
    auto it = store.getLeaderboards().find(leaderboard);
    if (it == store.getLeaderboards().end() || !it->second.hasBest) {
        lines.push_back(texts.noScore);
    } else {
        const int64_t now = clock();
        const LocalServicesStore::Leaderboard& board = it->second;
        // Best score less than `window` seconds old, or "-" without one. `any` lets a negative
        // score win over the initial 0. For a day of 86400 seconds and now at 100000, an entry at
        // 13600 is out and one at 13601 counts.
        auto bestSince = [&](int64_t window) {
            bool any = false;
            int64_t best = 0;
            for (const auto& entry : board.recent) {
                if (now - entry.time < window && (!any || entry.score > best)) {
                    best = entry.score;
                    any = true;
                }
            }
            return any ? std::to_string(best) : std::string("-");
        };
        lines.push_back(withValue(texts.bestEver, std::to_string(board.best)));
        lines.push_back(withValue(texts.bestThisWeek, bestSince(LocalServicesStore::secondsPerWeek)));
        lines.push_back(withValue(texts.bestToday, bestSince(LocalServicesStore::secondsPerDay)));
    }
    if (presenter) {
        presenter(titleOf(leaderboard), lines);
    }
}

void LocalGameServices::showAchievements() {
    ensureOpen();
    if (!store.isSignedIn()) {
        return;
    }
    std::vector<std::string> lines;
    for (const auto& entry : store.getAchievements()) {
        lines.push_back(titleOf(entry.first));
    }
    if (lines.empty()) {
        lines.push_back(texts.noAchievement);
    }
    if (presenter) {
        presenter(texts.achievements, lines);
    }
}

void LocalGameServices::saveGame(const std::string& name, const uint8_t* bytes, size_t size) {
    ensureOpen();
    std::vector<uint8_t> copy;
    // Copied now because the caller's buffer need not outlive the call. A null pointer or a size
    // of 0 makes an empty save.
    if (bytes && size > 0) {
        copy.assign(bytes, bytes + size);
    }
    answerLater([this, name, copy = std::move(copy)] {
        std::string error;
        // The first failing test gives the message. Writing comes last, so a request refused by an
        // earlier test leaves the stored game alone.
        if (!LocalServicesStore::isValidSavedGameName(name)) {
            error = "invalid saved game name";
        } else if (!store.isSignedIn()) {
            error = "not signed in";
        } else if (faults.offline) {
            error = "offline";
        } else if (faults.save || !store.writeSavedGame(name, copy)) {
            error = "the saved game could not be written";
        }
        notify([&](GameServicesListener& l) { l.onGameSaved(error.empty(), error); });
    });
}

void LocalGameServices::loadGame(const std::string& name) {
    ensureOpen();
    answerLater([this, name] {
        std::string error;
        SavedGame game;
        bool found = false;
        if (!LocalServicesStore::isValidSavedGameName(name)) {
            error = "invalid saved game name";
        } else if (!store.isSignedIn()) {
            error = "not signed in";
        } else if (faults.offline) {
            error = "offline";
        } else if (faults.load) {
            error = "the saved game could not be read";
        } else {
            // Missing is no error: the listener gets a null game with an empty text, while a
            // failure gives a null game with a message.
            switch (store.readSavedGame(name, game.bytes)) {
            case LocalServicesStore::LoadResult::Found:
                game.name = name;
                found = true;
                break;
            case LocalServicesStore::LoadResult::Missing:
                break;
            case LocalServicesStore::LoadResult::Failed:
                error = "the saved game could not be read";
                break;
            }
        }
        // `game` is local to this lambda, so the pointer is good only during onGameLoaded; a
        // listener must copy what it wants to keep.
        notify([&](GameServicesListener& l) { l.onGameLoaded(found ? &game : nullptr, error); });
    });
}

} // namespace plugins
