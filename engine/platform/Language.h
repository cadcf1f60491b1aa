#pragma once

#include <string>

namespace engine {

/// The device language as a lower-case two-letter code ("fr").
class Language {
public:
    /// The override when it is two ASCII letters, else the language of the environment's locale
    /// (the first non-empty of LC_ALL, LC_MESSAGES, LANG, as POSIX reads them), else "en".
    static std::string getCurrentLanguageCode();

    /// Set from the command line (--lang); "" clears it. A value that is not two ASCII letters
    /// is ignored when the code is asked for.
    static void setOverride(const std::string& code);

    /// "fr" for "fr", "FR", "fr_FR.UTF-8" or "fr@euro"; "" for anything else ("C", "deu", "").
    static std::string parseCode(const std::string& locale);
};

} // namespace engine
