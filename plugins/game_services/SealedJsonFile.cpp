/*
 * Stores a JSON text with a checksum line under it and hands the text back only when the two
 * agree. read() checks size, seal, checksum, JSON and object type in that order, and write()
 * produces the same layout through seal(). The flag `blocked` ties the methods together: read()
 * sets it for an unreadable file and keepAside() for one it cannot move, and from then on write()
 * and remove() return false on this object. After Read::Damaged, keepAside() has to come before
 * write(), because write() does not look at what it replaces.
 */
#include "plugins/game_services/SealedJsonFile.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/JsonText.h"
#include "engine/base/PngEncoder.h"
#include "engine/platform/FileUtils.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace plugins {

namespace {
constexpr const char* sealPrefix = "crc32 ";

// The format pads to eight lowercase digits, the fixed width read() counts on: a checksum of
// 0x1a2b becomes "00001a2b".
std::string crcText(const std::string& text) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x",
                  static_cast<unsigned>(engine::PngEncoder::crc32(
                      reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    return hex;
}
} // namespace

std::string SealedJsonFile::seal(const std::string& json) {
    return json + "\n" + sealPrefix + crcText(json) + "\n";
}

SealedJsonFile::Read SealedJsonFile::read(rapidjson::Document& doc, std::string& reason) {
    std::vector<uint8_t> bytes;
    switch (engine::FileUtils::getInstance()->readFile(path, maxBytes, bytes)) {
    case engine::FileUtils::ReadStatus::Missing:
        return Read::Missing;
    case engine::FileUtils::ReadStatus::Unreadable:
        blocked = true;
        engine::ErrorLog::reportOnce("game services: " + path +
                                     " cannot be read; it is left as it is and not written this session");
        return Read::Unreadable;
    case engine::FileUtils::ReadStatus::TooLarge:
        reason = "larger than " + std::to_string(maxBytes) + " bytes";
        return Read::Damaged;
    case engine::FileUtils::ReadStatus::Read:
        break;
    }
    const std::string text(bytes.begin(), bytes.end());
    // "<json>\ncrc32 xxxxxxxx\n"
    const std::size_t sealAt = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    // The prefix, eight digits and the closing line break make 6 + 8 + 1 = 15 characters after
    // `sealAt`. The search above skips the file's last line break, so JSON that has line breaks of
    // its own is still split at the right one.
    const std::size_t sealLength = std::string(sealPrefix).size() + 8 + 1;
    if (sealAt == std::string::npos || text.size() - sealAt - 1 != sealLength || text.back() != '\n' ||
        text.compare(sealAt + 1, std::string(sealPrefix).size(), sealPrefix) != 0) {
        reason = "no seal";
        return Read::Damaged;
    }
    const std::string json = text.substr(0, sealAt);
    if (text.compare(sealAt + 1 + std::string(sealPrefix).size(), 8, crcText(json)) != 0) {
        reason = "the seal does not match the contents";
        return Read::Damaged;
    }
    if (!engine::parseJson(doc, json, reason)) {
        return Read::Damaged;
    }
    if (!doc.IsObject()) {
        reason = "not a JSON object";
        return Read::Damaged;
    }
    return Read::Ok;
}

std::string SealedJsonFile::keepAside(const std::string& reason) {
    const std::string aside = engine::FileUtils::keepAside(path);
    if (aside.empty()) {
        blocked = true;
        engine::ErrorLog::reportOnce("game services: " + path + " is damaged (" + reason +
                                     ") and cannot be moved aside; it is not written this session");
        return {};
    }
    engine::ErrorLog::reportOnce("game services: " + path + " is damaged (" + reason + "); kept as " + aside);
    return aside;
}

bool SealedJsonFile::write(const std::string& json) {
    if (blocked) {
        return false;
    }
    const std::string text = seal(json);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The mode is set only on a folder created here; one that already exists keeps the mode it
    // has.
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        // The folder holds the account's token: the user's own.
        ::chmod(folder.c_str(), 0700);
    }
    if (!engine::FileUtils::getInstance()->writeFileAtomically(path, text.data(), text.size())) {
        engine::ErrorLog::reportOnce("game services: cannot write " + path);
        return false;
    }
    ::chmod(path.c_str(), 0600);
    return true;
}

// A file that is already gone counts as removed, since std::filesystem::remove sets no error for
// it.
bool SealedJsonFile::remove() {
    if (blocked) {
        return false;
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return !ec;
}

} // namespace plugins
