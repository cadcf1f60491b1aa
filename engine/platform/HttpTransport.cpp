/*
 * Finds a response header by name in any letter case; the first match in list order wins.
 */
#include "engine/platform/HttpTransport.h"

#include <algorithm>
#include <cctype>

namespace engine {

std::string HttpResponse::header(const std::string& name) const {
    auto same = [&name](const std::string& other) {
        // Checked first: std::equal reads name for the full length of other.
        return other.size() == name.size() &&
               std::equal(other.begin(), other.end(), name.begin(), [](unsigned char a, unsigned char b) {
                   return std::tolower(a) == std::tolower(b);
               });
    };
    for (const auto& [key, value] : headers) {
        if (same(key)) {
            return value;
        }
    }
    return {};
}

} // namespace engine
