#pragma once

#include "engine/platform/HttpTransport.h"
#include "plugins/game_services/GameServicesBackend.h"
#include "plugins/game_services/SavedGame.h"
#include "plugins/game_services/SealedJsonFile.h"
#include "plugins/game_services/ServicesOutbox.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace plugins {

/// The game service of a `pyrelith-server` (its contract: docs/services.md), over HTTP through
/// the platform's transport: worker threads on a desktop, the page's fetch in a browser. Answers
/// reach the listener on the main thread, from the engine scheduler, like the local backend's.
///
/// - Sign-in: an anonymous account made on first interactive sign-in (or a link code redeemed,
///   setLinkCode), its token kept in "online_services/account.json" of the writable path,
///   readable by the user only, tied to the service's address: another service never sees it.
/// - Ranked runs: tickets asked before a level (requestRunTickets); the run played on one is
///   submitted with its replay and its verdict fetched; an accepted run is reported as
///   onScoreSubmitted("leaderboard_high_scores", the service's total, its three "best" flags)
///   and its first unlocks as onAchievementUnlocked. A score the game submits itself
///   (submitScore) is not sent: the service ranks only what it replayed.
/// - Saves are versioned: a save over a cloud copy another device changed is put to the player
///   (onSavedGameConflict, resolveSavedGameConflict) and neither copy is lost.
/// - Runs, saves, unlocks and the ends of tokens go through a durable outbox
///   ("online_services/outbox.json"): what the service did not acknowledge is retried with
///   back-off and jitter, and sent when it answers again. Every request ends by its deadline,
///   shorter than the scenes' waits; every answer is checked against the contract before use.
class HttpGameServices : public GameServicesBackend {
public:
    static constexpr const char* folderName = "online_services";
    static constexpr const char* accountFileName = "account.json";
    static constexpr const char* leaderboard = "leaderboard_high_scores";
    /// Each request's deadline: the cloud scenes wait 15 s, the sign-in 20 s.
    static constexpr double defaultDeadline = 8.0;
    /// A verdict is asked for once a second while the run is pending.
    static constexpr double verdictPollSeconds = 1.0;
    /// Saved games: the contract's name rule and size cap.
    static constexpr std::size_t maxSavedGameSize = 64 * 1024;
    static constexpr std::size_t maxReplaySize = 256 * 1024;

    /// `transport` reaches the service (owned); the address is what the account is tied to.
    explicit HttpGameServices(std::unique_ptr<engine::HttpTransport> transport);
    ~HttpGameServices() override;

    void setGDPR(bool enabled) override { gdpr = enabled; }
    /// Reads the account and the outbox from the writable path and starts draining it.
    bool init() override;
    void setListener(GameServicesListener* listener) override { listener_ = listener; }
    GameServicesListener* getListener() const override { return listener_; }

    void signIn(bool interactive) override;
    void signOut() override;
    /// An account is known on this device (its token was not refused); true offline as well.
    bool isSignedIn() const override;

    /// Not sent: the verdict of the run that made the score reports it (see the class comment).
    void submitScore(const std::string& leaderboard, int64_t score) override {}
    /// The top ten and the player's rank, over the running scene once they arrive.
    void showLeaderboard(const std::string& leaderboard) override;
    /// Queued; the service refuses explicit unlocks of what runs carry, and the run reports those.
    void unlockAchievement(const std::string& achievement) override;
    void showAchievements() override;

    void saveGame(const std::string& name, const uint8_t* bytes, size_t size) override;
    void loadGame(const std::string& name) override;
    void resolveSavedGameConflict(const std::string& name, bool keepThisDevice) override;

    void requestRunTickets(int level, int swipe) override;
    bool awaitRunTickets(double maxSeconds) override;
    std::optional<RunTicket> takeRunTicket(int level, int ship) override;
    void submitRun(const RunTicket& ticket, int64_t score, std::vector<uint8_t> replay,
                   double gameSeconds) override;

    /// Before init: init redeems this code of another device's account (a sign-in that replaces
    /// this device's own account, whose token ends); later, the next interactive sign-in does.
    void setLinkCode(const std::string& code) { linkCode = code; }
    bool hasLinkCodes() const override { return true; }
    /// Asks for a code that moves this account to another device; `done(code, error)`.
    void requestLinkCode(std::function<void(const std::string& code, const std::string& error)> done) override;
    /// The next interactive sign-in redeems `code`, and it starts now.
    void linkWithCode(const std::string& code) override;

    const std::string& getPlayerName() const;
    const ServicesOutbox& getOutbox() const { return outbox; }
    engine::HttpTransport& getTransport() { return *transport; }
    /// Requests not answered yet (outbox sends included) and answers waiting for the next frame.
    std::size_t busy() const;
    /// Before the app ends: answers and the outbox's due sends, handled here (without frames)
    /// until nothing is under way or `maxSeconds` of real time have passed. Callbacks still run.
    void settle(double maxSeconds);
    /// Before the app ends, after a run played faster than real time: the service takes a run no
    /// sooner after its ticket than the run lasted, so the runs of the outbox are sent when they
    /// may be and their verdicts waited for, at most `marginSeconds` past the last one's earliest
    /// moment (and never past its ticket's end). Says once on stderr how long that is.
    /// On a transport that answers only between frames, settle() and this wait for nothing.
    void settleRankedRuns(double marginSeconds);

    // For tests: the deadline, the wall clock (seconds) and the jitter's random source.
    void setDeadline(double seconds) { deadline = seconds; }
    void setClock(std::function<double()> clock);
    void setRandom(std::function<double()> random01);
    /// Shows the leaderboard and achievement lists; the default is the local backend's dialog.
    using Presenter = std::function<void(const std::string& title, const std::vector<std::string>& lines)>;
    void setPresenter(Presenter value);

private:
    /// Player ids, names, achievement and leaderboard identifiers: the contract's longest.
    static constexpr std::size_t maxNameLength = 64;

    struct Account {
        std::string playerId;
        std::string name;
        std::string token;
        /// The "swipe" setting the service holds (its tickets carry it).
        int swipe = 0;
        /// The version of each saved game this device last read or wrote.
        std::map<std::string, int64_t> saveVersions;
    };
    using Json = rapidjson::Value;
    using Answer = std::function<void(const engine::HttpResponse&)>;

    void ensureOpen();
    void loadAccount();
    bool saveAccount();
    void forgetAccount();
    void request(const std::string& method, const std::string& path, const std::string& body,
                 const std::string& token, Answer answer, std::vector<std::pair<std::string, std::string>> headers = {});
    void later(std::function<void()> call);
    void pump();
    /// Calls the listener with `call`, when there is one.
    template <class Call> void notify(Call&& call) {
        if (listener_) {
            call(*listener_);
        }
    }
    /// The connection status reaches the listener from the next frame.
    void notifyStatusLater(int status);
    double now() const;

    void createAccount();
    void redeemLinkCode();
    void signedIn(bool accountChanged);
    void requestTicket(int level, int ship, uint64_t generation);
    /// One ticket request (or the setting before them) is answered.
    void ticketAnswered();

    void drain();
    void send(const ServicesOutbox::Entry& entry);
    void onRunAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response);
    void onVerdict(const std::string& id, const Json& verdict);
    void onSaveAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response);
    void onUnlockAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response);
    void onSignOutAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response);
    /// The entry's request did not get through: tried again after its back-off.
    void retry(const std::string& id, const engine::HttpResponse& response, double atLeast = 0.0);
    void finishSave(const std::string& name, bool success, const std::string& error);
    /// Why a save or load of `name` is refused before anything is sent; "" when it is not.
    std::string refusalOf(const std::string& name) const;
    void present(const std::string& title, const std::vector<std::string>& lines);
    std::string text(const char* key, const char* fallback) const;

    std::unique_ptr<engine::HttpTransport> transport;
    bool opened = false;
    bool gdpr = false;
    GameServicesListener* listener_ = nullptr;
    double deadline = defaultDeadline;
    std::function<double()> clock;
    std::function<double()> random;
    Presenter presenter;

    std::string folder;
    SealedJsonFile accountFile;
    std::optional<Account> account;
    ServicesOutbox outbox;
    std::string linkCode;
    bool signingIn = false;
    /// Interactive sign-ins asked while one was under way: answered with it.
    bool signInWanted = false;
    std::optional<std::pair<int, int>> ticketsAfterSignIn;
    int ticketsOutstanding = 0;
    bool connectedAfterTickets = false;

    std::map<std::pair<int, int>, RunTicket> tickets;
    uint64_t ticketGeneration = 0;
    /// Outbox entries whose request is out.
    std::set<std::string> sending;
    /// Saved games whose save the game waits for (one answer each).
    std::set<std::string> savesWaited;
    std::vector<std::function<void()>> calls;
    /// The last answer was no answer or a failing service's.
    bool failing = false;
};

} // namespace plugins
