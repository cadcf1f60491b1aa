/*
 * Turns bytes into base64 and back, makes random ids and filters text. The functions share no
 * state and can be called in any order. The two base64 directions depend on one order of
 * characters, which encodeBase64() looks up in `alphabet` and valueOf() inverts by arithmetic, so
 * a change to one needs the same change in the other. decodeBase64() refuses bad input outright,
 * whereas displayable() drops or cuts what it does not accept.
 */
#include "plugins/game_services/ServiceCodec.h"

#include <cstdio>
#include <random>

namespace plugins {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}
} // namespace

// Three bytes become four 6-bit indices; a short last group is filled up with zero bits and '='.
// The single byte 0x4d gives the indices 19 and 16, hence "TQ==". Empty input gives an empty
// string.
std::string ServiceCodec::encodeBase64(const uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const uint32_t a = data[i];
        const uint32_t b = i + 1 < size ? data[i + 1] : 0;
        const uint32_t c = i + 2 < size ? data[i + 2] : 0;
        const uint32_t triple = (a << 16) | (b << 8) | c;
        out.push_back(alphabet[(triple >> 18) & 63]);
        out.push_back(alphabet[(triple >> 12) & 63]);
        out.push_back(i + 1 < size ? alphabet[(triple >> 6) & 63] : '=');
        out.push_back(i + 2 < size ? alphabet[triple & 63] : '=');
    }
    return out;
}

std::optional<std::vector<uint8_t>> ServiceCodec::decodeBase64(const std::string& text, std::size_t maxBytes) {
    // A rough bound before anything is allocated; padding can stand for up to two bytes, hence the
    // + 2. With maxBytes 4, eight characters pass (6 is not above 6) and twelve do not (9 is). The
    // exact size is checked at the end.
    if (text.size() % 4 != 0 || text.size() / 4 * 3 > maxBytes + 2) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            // Nothing after a '=' but another '='.
            if (padding > 0 || (v[k] = valueOf(c)) < 0) {
                return std::nullopt;
            }
        }
        // "TQ==" gives 0x4d0000 and passes; "TR==" gives 0x4d1000 and is refused, though both
        // would yield the byte 0x4d.
        const uint32_t triple = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        // The bits that padding leaves unused are zero in a canonical encoding.
        if ((padding == 1 && (triple & 0xff)) || (padding == 2 && (triple & 0xffff))) {
            return std::nullopt;
        }
        out.push_back(static_cast<uint8_t>(triple >> 16));
        if (padding < 2) {
            out.push_back(static_cast<uint8_t>(triple >> 8));
        }
        if (padding < 1) {
            out.push_back(static_cast<uint8_t>(triple));
        }
    }
    if (out.size() > maxBytes) {
        return std::nullopt;
    }
    return out;
}

std::string ServiceCodec::randomId() {
    std::random_device device;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
        id += part;
    }
    return id;
}

bool ServiceCodec::isIdentifier(const std::string& text, std::size_t maxLength, bool dash) {
    if (text.empty() || text.size() > maxLength) {
        return false;
    }
    // Fixed ASCII ranges keep the result independent of the locale, which isalnum() would not.
    for (unsigned char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        (dash && c == '-');
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string ServiceCodec::displayable(const std::string& text, std::size_t maxLength) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    if (out.size() > maxLength) {
        // With maxLength 4, "abc" and a two-byte letter make five bytes. Byte 4 is the letter's
        // second half, so the cut moves back to 3 and "abc" remains.
        std::size_t cut = maxLength;
        // Back to the start of a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80) {
            --cut;
        }
        out.resize(cut);
    }
    return out;
}

} // namespace plugins
