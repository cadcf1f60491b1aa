#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plugins {

/// The small encodings the online game service speaks: standard base64 with padding (RFC 4648)
/// for binary payloads in JSON, and the identifiers the client makes.
class ServiceCodec {
public:
    static std::string encodeBase64(const uint8_t* data, std::size_t size);
    static std::string encodeBase64(const std::vector<uint8_t>& bytes) {
        return encodeBase64(bytes.data(), bytes.size());
    }
    /// Strict: only the standard alphabet, length a multiple of four, padding only at the end and
    /// unused bits zero; nullopt for anything else or past `maxBytes` decoded.
    static std::optional<std::vector<uint8_t>> decodeBase64(const std::string& text, std::size_t maxBytes);

    /// 32 lowercase hex digits from the system's random source: a run's id.
    static std::string randomId();

    /// 1 to `maxLength` characters of letters, digits, '_' (and '-' when `dash`).
    static bool isIdentifier(const std::string& text, std::size_t maxLength, bool dash);
    /// The text without control characters, cut to `maxLength` bytes on a character boundary: a
    /// name from the service as the game may show it.
    static std::string displayable(const std::string& text, std::size_t maxLength);
};

} // namespace plugins
