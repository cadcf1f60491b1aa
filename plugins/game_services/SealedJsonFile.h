#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace plugins {

/// A JSON file of the online game service's client (the account, the outbox), sealed by a second
/// line "crc32 XXXXXXXX" over the first, so that damage of any kind is seen before the contents
/// are used. Written atomically and readable only by the user, since the account's token is in
/// it. A file that exists but cannot be read is never written over for the rest of the session;
/// a damaged one is kept aside whole (keepAside) before anything new takes its name.
class SealedJsonFile {
public:
    enum class Read { Ok, Missing, Damaged, Unreadable };

    SealedJsonFile() = default;
    SealedJsonFile(std::string fullPath, std::size_t maxBytes) : path(std::move(fullPath)), maxBytes(maxBytes) {}

    /// Damaged: too large, a bad seal, not JSON or nested too deep; `reason` says which.
    Read read(rapidjson::Document& doc, std::string& reason);
    /// Moves the file aside as "<file>.corrupt" (".corrupt.2"...), reporting `reason` once;
    /// "" when it could not be moved (the file is then never written this session).
    std::string keepAside(const std::string& reason);
    /// The compact JSON text, sealed; false when blocked or the write failed (the old file stays).
    bool write(const std::string& json);
    /// Removes the file (sign-out of the account); false when blocked or it stays.
    bool remove();

    bool isBlocked() const { return blocked; }
    const std::string& getPath() const { return path; }

    /// The sealed text of `json`, as write() stores it.
    static std::string seal(const std::string& json);

private:
    std::string path;
    std::size_t maxBytes = 0;
    bool blocked = false;
};

} // namespace plugins
