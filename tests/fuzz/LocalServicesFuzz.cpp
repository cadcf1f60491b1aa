// The offline game service's files: whatever bytes sit in its account, leaderboard, achievement or
// saved-game file, the store opens, keeps an unreadable file aside, and what it records reads back.
#include "plugins/game_services/LocalServicesStore.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>
#include <string>
#include <vector>

using plugins::LocalServicesStore;

// One of the store's files is planted with the input, then a store opens the folder, reads the
// saved game and records a sign-in, a score, an achievement and a new save. A second store opened
// on the same folder must find all four, which shows that they reached the disk and not just the
// first store's memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const char* const files[] = {"account.json", "leaderboards.json", "achievements.json",
                                        "saves/progress.sav"};
    const std::string folder = fuzzsupport::scratchFolder() + "/services/";
    std::error_code ec;
    // Files written for the previous input would otherwise mix with the planted one.
    std::filesystem::remove_all(folder, ec);
    // The first byte picks the file the rest of the input becomes.
    const std::string file = folder + files[data[0] % 4];
    // A first byte of 7 gives 7 % 4 = 3, the saved game; a one-byte input plants an empty file.
    fuzzsupport::writeFile(file, data + 1, size - 1);

    LocalServicesStore store;
    if (!store.open(folder)) {
        fuzzsupport::broken("a store opens in a healthy folder");
    }
    std::vector<uint8_t> saved;
    const auto loaded = store.readSavedGame("progress", saved);
    // The exact read-back is expected only when the saved game was the planted file and fits the
    // size limit.
    if (data[0] % 4 == 3 && size - 1 <= LocalServicesStore::maxSavedGameSize &&
        (loaded != LocalServicesStore::LoadResult::Found ||
                             saved != std::vector<uint8_t>(data + 1, data + size))) {
        fuzzsupport::broken("a saved game reads back byte for byte");
    }
    const int64_t now = 1800000000;
    store.setSignedIn(true);
    store.recordScore("leaderboard_high_scores", 4242, now);
    store.unlockAchievement("achievement_beat_the_score", now);
    if (!store.writeSavedGame("progress", {1, 2, 3})) {
        fuzzsupport::broken("a saved game can be written");
    }

    // The first store is still alive here, so nothing it recorded may depend on its destructor to
    // be written.
    LocalServicesStore again;
    again.open(folder);
    std::vector<uint8_t> bytes;
    const auto& boards = again.getLeaderboards();
    const auto board = boards.find("leaderboard_high_scores");
    // The planted leaderboard may already hold a higher best than 4242, so only a lower one counts
    // as a loss.
    if (!again.isSignedIn() || board == boards.end() || !board->second.hasBest || board->second.best < 4242 ||
        again.getAchievements().count("achievement_beat_the_score") == 0 ||
        again.readSavedGame("progress", bytes) != LocalServicesStore::LoadResult::Found ||
        bytes != std::vector<uint8_t>{1, 2, 3}) {
        fuzzsupport::broken("what the store records reads back");
    }
    return 0;
}
