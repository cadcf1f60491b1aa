#include "plugins/game_services/LocalServicesStore.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plugins {

namespace {
constexpr const char* accountFile = "account.json";
constexpr const char* leaderboardsFile = "leaderboards.json";
constexpr const char* achievementsFile = "achievements.json";
constexpr const char* savesFolder = "saves/";
constexpr const char* savedGameSuffix = ".sav";

enum class ReadResult { Missing, Read, Failed };

ReadResult readWholeFile(const std::string& fullPath, std::string& out) {
    std::error_code ec;
    if (!std::filesystem::exists(fullPath, ec)) {
        return ReadResult::Missing;
    }
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        return ReadResult::Failed;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        return ReadResult::Failed;
    }
    out = buffer.str();
    return ReadResult::Read;
}

bool writeText(const std::string& fullPath, const std::string& text) {
    if (engine::FileUtils::getInstance()->writeFileAtomically(fullPath, text.data(), text.size())) {
        return true;
    }
    engine::ErrorLog::reportOnce("game services: cannot write " + fullPath);
    return false;
}

template <class Fill> std::string toJson(Fill fill) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    fill(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}
} // namespace

bool LocalServicesStore::open(const std::string& dir) {
    folder = dir;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    signedIn = false;
    leaderboards.clear();
    achievements.clear();
    std::error_code ec;
    std::filesystem::create_directories(folder + savesFolder, ec);
    if (ec) {
        engine::ErrorLog::reportOnce("game services: cannot create " + folder + savesFolder);
        return false;
    }
    loadAccount();
    loadLeaderboards();
    loadAchievements();
    return true;
}

bool LocalServicesStore::readJson(const std::string& file, std::string& text) {
    switch (readWholeFile(path(file), text)) {
    case ReadResult::Missing:
        return false;
    case ReadResult::Failed:
        engine::ErrorLog::reportOnce("game services: cannot read " + path(file));
        return false;
    case ReadResult::Read:
        return true;
    }
    return false;
}

namespace {
// A store that cannot be understood is moved aside rather than overwritten later.
void keepAside(const std::string& fullPath) {
    std::error_code ec;
    std::filesystem::rename(fullPath, fullPath + ".corrupt", ec);
    engine::ErrorLog::reportOnce("game services: " + fullPath + " is not valid, kept as " + fullPath +
                                 ".corrupt");
}
} // namespace

void LocalServicesStore::loadAccount() {
    std::string text;
    if (!readJson(accountFile, text)) {
        return;
    }
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        keepAside(path(accountFile));
        return;
    }
    auto it = doc.FindMember("signed_in");
    signedIn = it != doc.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

void LocalServicesStore::loadLeaderboards() {
    std::string text;
    if (!readJson(leaderboardsFile, text)) {
        return;
    }
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        keepAside(path(leaderboardsFile));
        return;
    }
    for (auto& member : doc.GetObject()) {
        if (!member.value.IsObject()) {
            continue;
        }
        Leaderboard board;
        const auto& value = member.value;
        auto best = value.FindMember("best");
        auto bestTime = value.FindMember("best_time");
        if (best != value.MemberEnd() && best->value.IsInt64()) {
            board.hasBest = true;
            board.best = best->value.GetInt64();
            if (bestTime != value.MemberEnd() && bestTime->value.IsInt64()) {
                board.bestTime = bestTime->value.GetInt64();
            }
        }
        auto recent = value.FindMember("recent");
        if (recent != value.MemberEnd() && recent->value.IsArray()) {
            for (const auto& entry : recent->value.GetArray()) {
                if (entry.IsArray() && entry.Size() == 2 && entry[0].IsInt64() && entry[1].IsInt64()) {
                    board.recent.push_back({entry[0].GetInt64(), entry[1].GetInt64()});
                }
            }
        }
        leaderboards[member.name.GetString()] = std::move(board);
    }
}

void LocalServicesStore::loadAchievements() {
    std::string text;
    if (!readJson(achievementsFile, text)) {
        return;
    }
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        keepAside(path(achievementsFile));
        return;
    }
    for (auto& member : doc.GetObject()) {
        if (member.value.IsInt64()) {
            achievements[member.name.GetString()] = member.value.GetInt64();
        }
    }
}

bool LocalServicesStore::writeAccount() {
    return writeText(path(accountFile), toJson([&](auto& w) {
                         w.StartObject();
                         w.Key("signed_in");
                         w.Bool(signedIn);
                         w.EndObject();
                     }));
}

bool LocalServicesStore::writeLeaderboards() {
    return writeText(path(leaderboardsFile), toJson([&](auto& w) {
                         w.StartObject();
                         for (const auto& [name, board] : leaderboards) {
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
    return writeText(path(achievementsFile), toJson([&](auto& w) {
                         w.StartObject();
                         for (const auto& [name, time] : achievements) {
                             w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
                             w.Int64(time);
                         }
                         w.EndObject();
                     }));
}

bool LocalServicesStore::setSignedIn(bool value) {
    signedIn = value;
    return writeAccount();
}

LocalServicesStore::ScoreFlags LocalServicesStore::recordScore(const std::string& name, int64_t score,
                                                               int64_t now) {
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
    board.recent.push_back({score, now});
    writeLeaderboards();
    return flags;
}

bool LocalServicesStore::unlockAchievement(const std::string& achievement, int64_t now) {
    if (!achievements.emplace(achievement, now).second) {
        return false;
    }
    writeAchievements();
    return true;
}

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
    const std::string target = path(std::string(savesFolder) + name + savedGameSuffix);
    return engine::FileUtils::getInstance()->writeFileAtomically(target, bytes.data(), bytes.size());
}

LocalServicesStore::LoadResult LocalServicesStore::readSavedGame(const std::string& name,
                                                                 std::vector<uint8_t>& bytes) const {
    if (!isValidSavedGameName(name)) {
        return LoadResult::Failed;
    }
    std::string text;
    switch (readWholeFile(path(std::string(savesFolder) + name + savedGameSuffix), text)) {
    case ReadResult::Missing:
        return LoadResult::Missing;
    case ReadResult::Failed:
        return LoadResult::Failed;
    case ReadResult::Read:
        bytes.assign(text.begin(), text.end());
        return LoadResult::Found;
    }
    return LoadResult::Failed;
}

} // namespace plugins
