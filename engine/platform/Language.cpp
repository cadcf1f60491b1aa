#include "engine/platform/Language.h"

#include <cstdlib>

namespace engine {

namespace {

std::string& overrideCode() {
    static std::string code;
    return code;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::string Language::parseCode(const std::string& locale) {
    size_t end = locale.find_first_of("_.@-");
    std::string lang = locale.substr(0, end);
    if (lang.size() != 2 || !isAsciiLetter(lang[0]) || !isAsciiLetter(lang[1])) {
        return "";
    }
    for (char& c : lang) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lang;
}

void Language::setOverride(const std::string& code) {
    overrideCode() = code;
}

std::string Language::getCurrentLanguageCode() {
    const std::string& forced = overrideCode();
    // The override is a bare code: "fr_FR" there is a mistake, not a locale.
    if (forced.size() == 2) {
        std::string code = parseCode(forced);
        if (!code.empty()) {
            return code;
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && value[0] != '\0') {
            // The first variable set decides, as for the C library; "C" or "POSIX" means English.
            std::string code = parseCode(value);
            return code.empty() ? "en" : code;
        }
    }
    return "en";
}

} // namespace engine
