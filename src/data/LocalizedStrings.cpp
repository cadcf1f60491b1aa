#include "src/data/LocalizedStrings.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"

#include <cstring>
#include <string>

LocalizedStrings* LocalizedStrings::getInstance() {
    static LocalizedStrings* instance = [] {
        auto* table = new LocalizedStrings();
        table->load();
        return table;
    }();
    return instance;
}

void LocalizedStrings::load() {
    document.SetObject();
    auto* files = engine::FileUtils::getInstance();
    // The code is always two letters, so it cannot turn the name into another path.
    std::string name = "strings/strings-" + engine::Language::getCurrentLanguageCode() + ".json";
    if (!files->isFileExist(name)) {
        name = "strings/strings.json";
    }
    // A missing fallback is reported by the file utilities; the table then stays empty.
    std::string text = files->getStringFromFile(name);
    if (text.empty()) {
        return;
    }
    rapidjson::Document parsed;
    parsed.Parse(text.data(), text.size());
    if (parsed.HasParseError() || !parsed.IsObject()) {
        return;
    }
    document.Swap(parsed);
}

const char* LocalizedStrings::get(const char* key) const {
    if (!key || !document.IsObject()) {
        return "";
    }
    size_t length = std::strlen(key);
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
        if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), key, length) == 0) {
            return it->value.IsString() ? it->value.GetString() : "";
        }
    }
    return "";
}

void LocalizedStrings::resetForTests() {
    load();
}
