/*
 * Keeps one JSON object of texts in memory and answers lookups by key from it. The first
 * getInstance() runs load(), which tries the table of the current language and then the fallback;
 * reload() takes the same path again. loadTable() parses into a local document and swaps it in
 * only on success, so get() never sees a half-parsed table.
 */
#include "src/data/LocalizedStrings.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/JsonText.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"

#include <cstring>
#include <string>

LocalizedStrings* LocalizedStrings::getInstance() {
    // The load runs inside the static's initializer, so no caller gets the instance before its
    // table was tried.
    static LocalizedStrings* instance = [] {
        auto* table = new LocalizedStrings();
        table->load();
        return table;
    }();
    return instance;
}

void LocalizedStrings::load() {
    // Starting from an empty object means that when both tables fail, get() finds no members and
    // no text of the previous table lingers.
    document.SetObject();
    // The code is always two letters, so it cannot turn the name into another path.
    const std::string own = "strings/strings-" + engine::Language::getCurrentLanguageCode() + ".json";
    // A table that is missing or bad gives way to the fallback; with both unusable texts read as "".
    if (engine::FileUtils::getInstance()->isFileExist(own) && loadTable(own)) {
        return;
    }
    loadTable(fallbackName);
}

bool LocalizedStrings::loadTable(const std::string& name) {
    auto* files = engine::FileUtils::getInstance();
    std::vector<uint8_t> bytes;
    const auto status = files->readFile(name, maxFileSize, bytes);
    if (status != engine::FileUtils::ReadStatus::Read) {
        engine::ErrorLog::reportOnce("string table \"" + name + "\"" +
                                     engine::FileUtils::describe(status, maxFileSize));
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    rapidjson::Document parsed;
    std::string reason;
    // Valid JSON such as an array parses without a reason, hence the separate object check and its
    // own message.
    if (!engine::parseJson(parsed, text, reason) || !parsed.IsObject()) {
        engine::ErrorLog::reportOnce("string table \"" + name + "\" is not valid (" +
                                     (reason.empty() ? std::string("not a JSON object") : reason) + ")");
        return false;
    }
    // The swap also trades the allocators, so the previous table's memory goes with `parsed` when
    // this returns.
    document.Swap(parsed);
    return true;
}

const char* LocalizedStrings::get(const char* key) const {
    if (!key || !document.IsObject()) {
        return "";
    }
    size_t length = std::strlen(key);
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
        // Comparing lengths first makes the match exact: "play" does not match "player", and a
        // name holding a zero byte is not cut short.
        if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), key, length) == 0) {
            return it->value.IsString() ? it->value.GetString() : "";
        }
    }
    return "";
}

void LocalizedStrings::reload() {
    load();
}
