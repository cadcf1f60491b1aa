#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plugins {

class GameServicesListener;

/// One implementation of the game service (the local one ships; a phone service would be
/// another). Requests return at once; their outcome reaches the listener later.
class GameServicesBackend {
public:
    virtual ~GameServicesBackend() = default;

    virtual void setGDPR(bool enabled) = 0;
    virtual bool init() = 0;
    virtual void setListener(GameServicesListener* listener) = 0;
    virtual GameServicesListener* getListener() const = 0;

    virtual void signIn(bool interactive) = 0;
    virtual void signOut() = 0;
    virtual bool isSignedIn() const = 0;

    virtual void submitScore(const std::string& leaderboard, int64_t score) = 0;
    virtual void showLeaderboard(const std::string& leaderboard) = 0;
    virtual void unlockAchievement(const std::string& achievement) = 0;
    virtual void showAchievements() = 0;

    virtual void saveGame(const std::string& name, const uint8_t* bytes, size_t size) = 0;
    virtual void loadGame(const std::string& name) = 0;
};

} // namespace plugins
