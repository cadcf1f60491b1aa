// Small file helpers shared by the asset checks: where the shipped assets and the sources live,
// whole-file reads, and the scan of string literals in the game's sources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace assetcheck {

inline std::filesystem::path assetRoot() {
    return PYRELITH_ASSET_ROOT;
}
inline std::filesystem::path sourceDir() {
    return PYRELITH_SOURCE_DIR;
}

inline std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Literal {
    std::string text;  // the literal's characters as written, escapes left as they are
    std::string where; // file:line
};

/// Every double-quoted string literal of a C++ source text. Character literals are skipped so that
/// '"' does not open a string; literals inside comments are kept (a name in a comment is checked too).
inline std::vector<Literal> stringLiterals(const std::string& source, const std::string& file) {
    std::vector<Literal> found;
    int line = 1;
    for (size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (c == '\n') {
            ++line;
        } else if (c == '\'') {
            // skip a character literal such as '"' or '\''
            size_t j = i + 1;
            while (j < source.size() && source[j] != '\'' && source[j] != '\n')
                j += (source[j] == '\\') ? 2 : 1;
            i = j;
        } else if (c == '"') {
            std::string text;
            size_t j = i + 1;
            while (j < source.size() && source[j] != '"' && source[j] != '\n') {
                if (source[j] == '\\' && j + 1 < source.size())
                    text += source[j++];
                text += source[j++];
            }
            found.push_back({text, file + ":" + std::to_string(line)});
            i = j;
        }
    }
    return found;
}

/// The source files of the game (src/**/*.h, *.cpp); an absent or empty src/ yields none.
inline std::vector<std::filesystem::path> gameSources() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::path src = sourceDir() / "src";
    if (!std::filesystem::is_directory(src, ec))
        return files;
    for (auto it = std::filesystem::recursive_directory_iterator(src, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        auto ext = it->path().extension();
        if (it->is_regular_file() && (ext == ".h" || ext == ".cpp"))
            files.push_back(it->path());
    }
    return files;
}

inline std::string relativeToSource(const std::filesystem::path& p) {
    return std::filesystem::relative(p, sourceDir()).generic_string();
}

/// Code points of a UTF-8 text; false on a malformed sequence.
inline bool decodeUtf8(const std::string& s, std::vector<char32_t>& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + extra >= s.size()))
            return false;
        char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cont & 0x3F);
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return true;
}

} // namespace assetcheck
