/*
 * Turns an XML property list into a tree of PlistValue objects and converts its leaves on request.
 * parse() lets pugixml build the document, picks the first element under plist and hands it to
 * PlistReader, which recurses through dictionaries and arrays. A failure at any depth abandons the
 * whole tree and leaves a None root. The accessors do not report a wrong type: they fall back to
 * the caller's default or to a shared None value.
 */
#include "engine/base/PlistValue.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {
// One shared instance lets operator[] return a reference for a missing key, so a chain of lookups
// ends in None instead of a dangling reference.
const PlistValue& noneValue() {
    static const PlistValue none;
    return none;
}

// strtod stops at the first character it cannot use, and only whitespace may follow: "12 " gives
// 12, while "12px" and an empty text fail. out is written even on failure, so callers must test
// the result first.
bool parseNumber(const std::string& text, double& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    out = std::strtod(begin, &end);
    while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) {
        ++end;
    }
    return end != begin && end && *end == '\0';
}

// Gathers six bits per character and emits a byte once eight are held: "TWFu" becomes the three
// bytes of "Man". Bits left over at the end are dropped.
std::vector<uint8_t> decodeBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z') {
            v = ch - 'A';
        } else if (ch >= 'a' && ch <= 'z') {
            v = ch - 'a' + 26;
        } else if (ch >= '0' && ch <= '9') {
            v = ch - '0' + 52;
        } else if (ch == '+') {
            v = 62;
        } else if (ch == '/') {
            v = 63;
        } else {
            continue; // whitespace and padding
        }
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bits already emitted still sit above these eight; the mask cuts them off.
            out.push_back(static_cast<uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return out;
}
} // namespace

class PlistReader {
public:
    // Deeply nested input must not exhaust the stack.
    static constexpr int maxDepth = 64;

    // The root is read at depth 0 and each container adds one. On failure out may be half filled;
    // parse() discards it.
    static bool read(const pugi::xml_node& node, PlistValue& out, int depth, std::string& error) {
        if (depth > maxDepth) {
            error = "nesting deeper than 64 levels";
            return false;
        }
        const std::string name = node.name();
        if (name == "dict") {
            out._type = PlistValue::Type::Dict;
            std::string key;
            bool haveKey = false;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element) {
                    continue;
                }
                if (std::strcmp(child.name(), "key") == 0) {
                    key = child.text().as_string();
                    haveKey = true;
                    continue;
                }
                if (!haveKey) {
                    error = "dictionary value without a key";
                    return false;
                }
                PlistValue value;
                if (!read(child, value, depth + 1, error)) {
                    return false;
                }
                // A repeated key overwrites the earlier entry. Clearing haveKey makes the next
                // value bring its own key.
                out._dict[key] = std::move(value);
                haveKey = false;
            }
            return true;
        }
        if (name == "array") {
            out._type = PlistValue::Type::Array;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element) {
                    continue;
                }
                PlistValue value;
                if (!read(child, value, depth + 1, error)) {
                    return false;
                }
                out._array.push_back(std::move(value));
            }
            return true;
        }
        if (name == "string") {
            out._type = PlistValue::Type::String;
            out._text = node.text().as_string();
            return true;
        }
        if (name == "integer" || name == "real") {
            out._type = name == "integer" ? PlistValue::Type::Integer : PlistValue::Type::Real;
            // The source text is kept beside the number, so asString() returns it as written:
            // "1.50" stays "1.50".
            out._text = node.text().as_string();
            if (!parseNumber(out._text, out._number)) {
                error = "bad number '" + out._text + "'";
                return false;
            }
            return true;
        }
        if (name == "true" || name == "false") {
            out._type = PlistValue::Type::Bool;
            out._bool = name == "true";
            return true;
        }
        if (name == "data") {
            out._type = PlistValue::Type::Data;
            out._data = decodeBase64(node.text().as_string());
            return true;
        }
        if (name == "date") {
            // A date has no type of its own; it is kept as unparsed text.
            out._type = PlistValue::Type::String;
            out._text = node.text().as_string();
            return true;
        }
        error = "unknown element <" + name + ">";
        return false;
    }
};

PlistValue PlistValue::parse(const std::vector<uint8_t>& bytes, std::string* error) {
    return parse(std::string(bytes.begin(), bytes.end()), error);
}

PlistValue PlistValue::parse(const std::string& text, std::string* error) {
    std::string problem;
    PlistValue root;
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        problem = std::string("not XML: ") + parsed.description();
    } else {
        pugi::xml_node plist = doc.child("plist");
        pugi::xml_node first;
        for (pugi::xml_node child = plist.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) {
                first = child;
                break;
            }
        }
        if (!plist || !first) {
            problem = "no <plist> element with a value";
        } else if (!PlistReader::read(first, root, 0, problem)) {
            root = PlistValue();
        }
    }
    // The failures meet here. error is written only when something went wrong, so after a good
    // parse the caller's string keeps its old content.
    if (!problem.empty()) {
        root = PlistValue();
        if (error) {
            *error = problem;
        }
    }
    return root;
}

const PlistValue& PlistValue::operator[](const std::string& key) const {
    auto it = _dict.find(key);
    // The reference points into this value's map and lives only as long as that entry does.
    return it == _dict.end() ? noneValue() : it->second;
}

bool PlistValue::has(const std::string& key) const {
    return _dict.count(key) != 0;
}

std::string PlistValue::asString(const std::string& def) const {
    switch (_type) {
    case Type::String:
    case Type::Integer:
    case Type::Real:
        return _text;
    case Type::Bool:
        return _bool ? "true" : "false";
    default:
        return def;
    }
}

double PlistValue::asDouble(double def) const {
    switch (_type) {
    case Type::Integer:
    case Type::Real:
        return _number;
    case Type::Bool:
        return _bool ? 1.0 : 0.0;
    case Type::String: {
        double v;
        return parseNumber(_text, v) ? v : def;
    }
    default:
        return def;
    }
}

int PlistValue::asInt(int def) const {
    const double v = asDouble(static_cast<double>(def));
    // NaN is the one value unequal to itself. It and numbers outside the 32-bit range are caught
    // first, because converting them to int is undefined behaviour. Fractions are cut toward zero:
    // 2.9 gives 2 and -2.9 gives -2.
    if (v != v || v > 2147483647.0 || v < -2147483648.0) {
        return def;
    }
    return static_cast<int>(v);
}

bool PlistValue::asBool(bool def) const {
    switch (_type) {
    case Type::Bool:
        return _bool;
    case Type::Integer:
    case Type::Real:
        return _number != 0.0;
    case Type::String:
        if (_text == "true" || _text == "YES" || _text == "1") {
            return true;
        }
        if (_text == "false" || _text == "NO" || _text == "0") {
            return false;
        }
        // The comparison is exact and case sensitive, so "yes" or "2" ends up here.
        return def;
    default:
        return def;
    }
}

} // namespace engine
