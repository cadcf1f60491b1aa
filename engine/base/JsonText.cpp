/*
 * Scans the raw text for bracket depth before RapidJSON sees it, so a document that nests too
 * deeply is refused before a tree is built.
 */
#include "engine/base/JsonText.h"

#include <rapidjson/error/en.h>

namespace engine {

bool jsonNestingWithin(const char* text, size_t size, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closer without an opener is ignored; a negative depth would let later brackets
            // nest past the limit.
            --depth;
        }
    }
    return true;
}

bool parseJson(rapidjson::Document& doc, const std::string& text, std::string& reason) {
    if (!jsonNestingWithin(text.data(), text.size())) {
        reason = "nested deeper than " + std::to_string(maxJsonDepth);
        // The parser never ran, so earlier content of doc is cleared here.
        doc.SetNull();
        return false;
    }
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        reason = std::string("not JSON at offset ") + std::to_string(doc.GetErrorOffset()) + " (" +
                 rapidjson::GetParseError_En(doc.GetParseError()) + ")";
        return false;
    }
    return true;
}

} // namespace engine
