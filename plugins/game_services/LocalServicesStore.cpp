/*
 * Keeps the account, leaderboards and achievements in memory and mirrors each in its own JSON
 * file, which is rewritten whole on each change. Saved games are separate binary files that are
 * read and written directly. The store must be opened first: open clears the old state, prepares
 * the folders and loads the three files. A file that exists but cannot be read or understood is
 * moved aside or put in the blocked set, and write refuses blocked files, so that data is not
 * overwritten.
 */
#include "plugins/game_services/LocalServicesStore.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/JsonText.h"
#include "engine/platform/FileUtils.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>

namespace plugins {

namespace {
// The three JSON names also serve as the keys of the blocked set, so loading and writing must use
// the same constant.
constexpr const char* accountFile = "account.json";
constexpr const char* leaderboardsFile = "leaderboards.json";
constexpr const char* achievementsFile = "achievements.json";
constexpr const char* savesFolder = "saves/";
constexpr const char* savedGameSuffix = ".sav";

constexpr size_t maxAccountSize = LocalServicesStore::maxAccountSize;
constexpr size_t maxListSize = LocalServicesStore::maxListSize;
constexpr size_t maxSavedGameSize = LocalServicesStore::maxSavedGameSize;

bool writeText(const std::string& fullPath, const std::string& text) {
    if (engine::FileUtils::getInstance()->writeFileAtomically(fullPath, text.data(), text.size())) {
        return true;
    }
    engine::ErrorLog::reportOnce("game services: cannot write " + fullPath);
    return false;
}

// The fill callback must write exactly one complete JSON value, with each object and array closed;
// nothing here checks it.
template <class Fill> std::string toJson(Fill fill) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    fill(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}
} // namespace

bool LocalServicesStore::open(const std::string& dir) {
    folder = dir;
    // File names are appended directly to the folder, so "data/x" becomes "data/x/".
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    // Everything is cleared before the folder is tried, so a failed reopening leaves a closed,
    // empty store rather than data of the previous folder.
    signedIn = false;
    opened = false;
    blocked.clear();
    leaderboards.clear();
    achievements.clear();
    std::error_code ec;
    // Creating the saves folder creates its parents too, including the store's own folder. The
    // error_code overload reports through ec instead of throwing, and a folder that already exists
    // is no error.
    std::filesystem::create_directories(folder + savesFolder, ec);
    if (ec || !std::filesystem::is_directory(folder + savesFolder, ec)) {
        openError = "cannot open the folder " + folder;
        engine::ErrorLog::reportOnce("game services: " + openError);
        return false;
    }
    openError.clear();
    // Must precede the loading: a load that drops bad entries writes the file anew, and write
    // refuses while the store is not opened.
    opened = true;
    engine::FileUtils::removeStaleTemporaryFiles(folder);
    engine::FileUtils::removeStaleTemporaryFiles(folder + savesFolder);
    loadAccount();
    loadLeaderboards();
    loadAchievements();
    return true;
}

// True only with a JSON object in doc. False means the caller keeps its empty defaults, whatever
// the cause; whether the file may be written later depends on the blocked set, not on this result.
bool LocalServicesStore::readJson(const std::string& file, size_t maxBytes, rapidjson::Document& doc) {
    std::vector<uint8_t> bytes;
    const auto status = engine::FileUtils::getInstance()->readFile(path(file), maxBytes, bytes);
    switch (status) {
    case engine::FileUtils::ReadStatus::Missing:
        // The normal first run: no report and no block, so the file is created by the first
        // change.
        return false;
    case engine::FileUtils::ReadStatus::Unreadable:
        // What could not be read may hold everything the player earned: never write over it.
        blocked.insert(file);
        engine::ErrorLog::reportOnce("game services: " + path(file) +
                                     " cannot be read; it is left as it is and not written this session");
        return false;
    case engine::FileUtils::ReadStatus::TooLarge:
        keepAside(file, "is larger than " + std::to_string(maxBytes) + " bytes");
        return false;
    case engine::FileUtils::ReadStatus::Read:
        break;
    }
    std::string reason;
    if (!engine::parseJson(doc, std::string(bytes.begin(), bytes.end()), reason) || !doc.IsObject()) {
        // The reason is empty when the text parsed but its top level is something else, such as an
        // array.
        keepAside(file, reason.empty() ? "is not a JSON object" : reason);
        return false;
    }
    return true;
}

// A store that cannot be understood is moved aside rather than overwritten later; when it cannot
// be moved, it is not written either.
void LocalServicesStore::keepAside(const std::string& file, const std::string& reason) {
    const std::string aside = engine::FileUtils::keepAside(path(file));
    if (aside.empty()) {
        // Also stops the rewrite that the load functions attempt right after this call, as write
        // checks the set. After a successful move the name is free and that rewrite goes through.
        blocked.insert(file);
        engine::ErrorLog::reportOnce("game services: " + path(file) + " is not valid (" + reason +
                                     ") and cannot be moved aside; it is not written this session");
        return;
    }
    engine::ErrorLog::reportOnce("game services: " + path(file) + " is not valid (" + reason + "), kept as " +
                                 aside);
}

void LocalServicesStore::loadAccount() {
    rapidjson::Document doc;
    if (!readJson(accountFile, maxAccountSize, doc)) {
        return;
    }
    auto it = doc.FindMember("signed_in");
    // A missing key counts as signed out, so {} is accepted as it is. A value of another type, as
    // in {"signed_in": 1}, moves the file aside and starts a new one holding false, the value open
    // has set.
    if (it != doc.MemberEnd() && !it->value.IsBool()) {
        keepAside(accountFile, "\"signed_in\" is not true or false");
        writeAccount();
        return;
    }
    signedIn = it != doc.MemberEnd() && it->value.GetBool();
}

void LocalServicesStore::loadLeaderboards() {
    rapidjson::Document doc;
    if (!readJson(leaderboardsFile, maxListSize, doc)) {
        return;
    }
    // Holds the last offending name only: one report and one rewrite cover the whole file, however
    // many entries are wrong.
    std::string wrong;
    for (auto& member : doc.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        if (!member.value.IsObject()) {
            // Nothing usable in this entry, so the whole leaderboard is dropped; the others are
            // still read.
            wrong = name;
            continue;
        }
        Leaderboard board;
        const auto& value = member.value;
        auto best = value.FindMember("best");
        auto bestTime = value.FindMember("best_time");
        if (best != value.MemberEnd()) {
            // Scores must be whole numbers within 64 bits; 12.5 or "100" counts as a wrong type
            // and leaves the board without a best score.
            if (best->value.IsInt64()) {
                board.hasBest = true;
                board.best = best->value.GetInt64();
            } else {
                wrong = name;
            }
        }
        if (bestTime != value.MemberEnd()) {
            if (bestTime->value.IsInt64()) {
                // A time without a valid best score means nothing and becomes 0, which is why best
                // is examined first.
                board.bestTime = board.hasBest ? bestTime->value.GetInt64() : 0;
            } else {
                wrong = name;
            }
        }
        auto recent = value.FindMember("recent");
        if (recent != value.MemberEnd()) {
            if (!recent->value.IsArray()) {
                wrong = name;
            } else {
                for (const auto& entry : recent->value.GetArray()) {
                    // Each recent score is a pair of score and time, so [120, 5000] is 120 points
                    // at second 5000. A malformed pair is skipped and the rest of the list kept.
                    if (entry.IsArray() && entry.Size() == 2 && entry[0].IsInt64() && entry[1].IsInt64()) {
                        board.recent.push_back({entry[0].GetInt64(), entry[1].GetInt64()});
                    } else {
                        wrong = name;
                    }
                }
            }
        }
        // Stored even if some of its fields were wrong, with whatever could be read. If a name
        // occurs twice in the file, the later one wins.
        leaderboards[name] = std::move(board);
    }
    if (!wrong.empty()) {
        // The file is kept whole; what was understood goes on in a file of its own.
        keepAside(leaderboardsFile, "an entry of \"" + wrong + "\" has a wrong type");
        writeLeaderboards();
    }
}

void LocalServicesStore::loadAchievements() {
    rapidjson::Document doc;
    if (!readJson(achievementsFile, maxListSize, doc)) {
        return;
    }
    std::string wrong;
    for (auto& member : doc.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        // The number is the time of the unlocking. An entry of another type is left out, so that
        // achievement counts as locked and can be unlocked again.
        if (member.value.IsInt64()) {
            achievements[name] = member.value.GetInt64();
        } else {
            wrong = name;
        }
    }
    if (!wrong.empty()) {
        keepAside(achievementsFile, "\"" + wrong + "\" has a wrong type");
        writeAchievements();
    }
}

// The one gate for the three JSON files: refused while the store is closed or the file is blocked.
// The change then lives in memory for this session only.
bool LocalServicesStore::write(const std::string& file, const std::string& text) {
    if (!opened || blocked.count(file)) {
        engine::ErrorLog::reportOnce("game services: not writing " + path(file) +
                                     ", which could not be read this session");
        return false;
    }
    return writeText(path(file), text);
}

bool LocalServicesStore::writeAccount() {
    return write(accountFile, toJson([&](auto& w) {
                         w.StartObject();
                         w.Key("signed_in");
                         w.Bool(signedIn);
                         w.EndObject();
                     }));
}

// The layout has to match what loadLeaderboards reads, for example
// {"main":{"best":120,"best_time":5000,"recent":[[120,5000]]}}. The best score and its time are
// written together or not at all.
bool LocalServicesStore::writeLeaderboards() {
    return write(leaderboardsFile, toJson([&](auto& w) {
                         w.StartObject();
                         for (const auto& [name, board] : leaderboards) {
                             // The explicit length keeps a name that contains a null character
                             // whole; loading takes the length from the parser in the same way.
                             w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
                             w.StartObject();
                             if (board.hasBest) {
                                 w.Key("best");
                                 w.Int64(board.best);
                                 w.Key("best_time");
                                 w.Int64(board.bestTime);
                             }
                             w.Key("recent");
                             w.StartArray();
                             for (const ScoreEntry& entry : board.recent) {
                                 w.StartArray();
                                 w.Int64(entry.score);
                                 w.Int64(entry.time);
                                 w.EndArray();
                             }
                             w.EndArray();
                             w.EndObject();
                         }
                         w.EndObject();
                     }));
}

bool LocalServicesStore::writeAchievements() {
    return write(achievementsFile, toJson([&](auto& w) {
                         w.StartObject();
                         for (const auto& [name, time] : achievements) {
                             w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
                             w.Int64(time);
                         }
                         w.EndObject();
                     }));
}

bool LocalServicesStore::setSignedIn(bool value) {
    // Memory changes first, so the new state holds for this session even if writing fails; the
    // result tells only whether the file was written.
    signedIn = value;
    return writeAccount();
}

// Computes the flags against the earlier scores, then adds the new one. With an all-time best of
// 100 and a single recent score of 80, a new 90 is not the best ever but is the best of the week;
// a new 80 would be neither, as a tie does not count.
LocalServicesStore::ScoreFlags LocalServicesStore::recordScore(const std::string& name, int64_t score,
                                                               int64_t now) {
    // Creates an empty board on the first score, for which all three flags come out true.
    Leaderboard& board = leaderboards[name];
    // Scores older than a week can no longer decide a flag.
    std::erase_if(board.recent, [now](const ScoreEntry& e) { return now - e.time >= secondsPerWeek; });
    auto beatsSince = [&](int64_t window) {
        return std::none_of(board.recent.begin(), board.recent.end(),
                            [&](const ScoreEntry& e) { return now - e.time < window && e.score >= score; });
    };
    ScoreFlags flags;
    flags.bestEver = !board.hasBest || score > board.best;
    flags.bestOfWeek = beatsSince(secondsPerWeek);
    flags.bestOfDay = beatsSince(secondsPerDay);
    if (flags.bestEver) {
        board.hasBest = true;
        board.best = score;
        board.bestTime = now;
    }
    // Added only after the flags are set; otherwise the score would tie with itself and could
    // never be the best of the week or day.
    board.recent.push_back({score, now});
    writeLeaderboards();
    return flags;
}

bool LocalServicesStore::unlockAchievement(const std::string& achievement, int64_t now) {
    // An existing entry is left untouched, so the time of the first unlocking is kept and the file
    // is not rewritten.
    if (!achievements.emplace(achievement, now).second) {
        return false;
    }
    writeAchievements();
    return true;
}

// Allows 1 to 64 ASCII letters, digits, underscores and hyphens. The name becomes part of a file
// name, so without slashes and dots it cannot point outside the saves folder. "slot-1" passes;
// "slot 1" and "../a" do not.
bool LocalServicesStore::isValidSavedGameName(const std::string& name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

bool LocalServicesStore::writeSavedGame(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (!isValidSavedGameName(name)) {
        return false;
    }
    // The name "slot1" gives saves/slot1.sav below the store's folder.
    const std::string target = path(std::string(savesFolder) + name + savedGameSuffix);
    // A failure is not logged here; the caller passes it on to the listener as an error text.
    return engine::FileUtils::getInstance()->writeFileAtomically(target, bytes.data(), bytes.size());
}

LocalServicesStore::LoadResult LocalServicesStore::readSavedGame(const std::string& name,
                                                                 std::vector<uint8_t>& bytes) const {
    if (!isValidSavedGameName(name)) {
        // An invalid name is a failure, not a missing game, so that the caller does not take it
        // for an empty slot.
        return LoadResult::Failed;
    }
    switch (engine::FileUtils::getInstance()->readFile(path(std::string(savesFolder) + name + savedGameSuffix),
                                                        maxSavedGameSize, bytes)) {
    case engine::FileUtils::ReadStatus::Missing:
        return LoadResult::Missing;
    case engine::FileUtils::ReadStatus::Read:
        return LoadResult::Found;
    case engine::FileUtils::ReadStatus::Unreadable:
    // A file above the size limit fails like an unreadable one, but unlike the JSON files it is
    // neither moved aside nor blocked, so saving under that name can still replace it.
    case engine::FileUtils::ReadStatus::TooLarge:
        return LoadResult::Failed;
    }
    // Reached only by a status outside the listed ones; without it the function could end without
    // returning a value.
    return LoadResult::Failed;
}

} // namespace plugins
