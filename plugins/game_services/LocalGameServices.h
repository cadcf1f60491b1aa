#pragma once

#include "plugins/game_services/GameServicesBackend.h"
#include "plugins/game_services/LocalServicesStore.h"
#include "plugins/game_services/ServiceFaults.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plugins {

/// The game service kept on this machine: a local account, leaderboards, achievements and
/// saved games in the folder "game_services/" of the engine's writable path (see
/// LocalServicesStore). Each request is answered after a latency of simulated time, on the main
/// thread, from the engine scheduler; state changes take effect when the answer arrives, but for a
/// sign-out, which the device makes at once (only its answer waits).
///
/// Faults come from the environment variable PYRELITH_SERVICES_FAULTS and the setting
/// "services_faults" (both read by init, combined), or from setFaults.
class LocalGameServices : public GameServicesBackend {
public:
    static constexpr const char* folderName = "game_services";
    static constexpr const char* faultsVariable = "PYRELITH_SERVICES_FAULTS";
    static constexpr const char* faultsSetting = "services_faults";
    static constexpr double defaultLatency = 0.3;
    /// Name of the leaderboard and achievement screens in the running scene.
    static constexpr const char* overlayName = "game_services.overlay";

    LocalGameServices();
    ~LocalGameServices() override;

    void setGDPR(bool enabled) override { gdpr = enabled; }
    bool getGDPR() const { return gdpr; }
    /// Opens the store under the current writable path and reads the faults.
    bool init() override;
    void setListener(GameServicesListener* listener) override { listener_ = listener; }
    GameServicesListener* getListener() const override { return listener_; }

    void signIn(bool interactive) override;
    void signOut() override;
    bool isSignedIn() const override;

    /// Dropped while signed out or offline: nothing is stored and nothing is answered.
    void submitScore(const std::string& leaderboard, int64_t score) override;
    /// An overlay over the running scene listing the stored scores; a tap or the back key closes it.
    void showLeaderboard(const std::string& leaderboard) override;
    /// Dropped while signed out or offline.
    void unlockAchievement(const std::string& achievement) override;
    void showAchievements() override;

    void saveGame(const std::string& name, const uint8_t* bytes, size_t size) override;
    void loadGame(const std::string& name) override;

    /// Seconds of simulated (unscaled) time before an answer arrives; 0 answers at the next frame.
    void setLatency(double seconds) { latency = seconds < 0.0 ? 0.0 : seconds; }
    double getLatency() const { return latency; }
    void setFaults(const ServiceFaults& value) { faults = value; }
    const ServiceFaults& getFaults() const { return faults; }
    /// Wall-clock seconds used to timestamp scores; tests replace it.
    void setClock(std::function<int64_t()> clock);
    std::size_t pendingAnswers() const { return queue.size(); }
    /// Shows a titled list over the game (the leaderboard and achievement screens); by default a
    /// modal dialog closed by its button or the back key.
    using Presenter = std::function<void(const std::string& title, const std::vector<std::string>& lines)>;
    void setPresenter(Presenter value);
    const LocalServicesStore& getStore() const { return store; }

    /// The words of those screens, in the app's language. The three "best" lines hold one "%s"
    /// for the score; `nameOf` turns a leaderboard or achievement identifier into its title (the
    /// identifier itself when it gives an empty one). English until the app gives its own.
    struct Texts {
        std::string close = "Close";
        std::string achievements = "Achievements";
        std::string noScore = "No score yet";
        std::string noAchievement = "No achievement yet";
        std::string bestEver = "Best ever: %s";
        std::string bestThisWeek = "Best this week: %s";
        std::string bestToday = "Best today: %s";
        std::function<std::string(const std::string& identifier)> nameOf;
    };
    void setTexts(Texts value) { texts = std::move(value); }
    const Texts& getTexts() const { return texts; }

    /// Forgets the store, the queue, the faults and the listener; latency, clock and presenter back
    /// to their defaults. The texts stay: they are the app's language, not the service's state.
    void reset();

private:
    struct Pending {
        double due = 0.0;
        uint64_t sequence = 0;
        std::function<void()> deliver;
    };

    Presenter defaultPresenter();
    std::string titleOf(const std::string& identifier) const;
    void ensureOpen();
    void answerLater(std::function<void()> deliver);
    void pump();
    void notify(const std::function<void(GameServicesListener&)>& call);

    LocalServicesStore store;
    bool opened = false;
    bool gdpr = false;
    GameServicesListener* listener_ = nullptr;
    double latency = defaultLatency;
    ServiceFaults faults;
    std::function<int64_t()> clock;
    Presenter presenter;
    Texts texts;
    std::vector<Pending> queue;
    uint64_t sequence = 0;
};

} // namespace plugins
