#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

/// One value of an XML property list (sprite sheets, particle definitions): a dictionary, an array,
/// a string, an integer, a real, a boolean or base64 data. parse() reads a whole document.
class PlistValue {
public:
    enum class Type { None, Dict, Array, String, Integer, Real, Bool, Data };

    /// The root value of the document; Type::None with `error` set when the bytes are not a plist.
    static PlistValue parse(const std::vector<uint8_t>& bytes, std::string* error = nullptr);
    static PlistValue parse(const std::string& text, std::string* error = nullptr);

    Type getType() const { return _type; }
    bool isNone() const { return _type == Type::None; }
    bool isDict() const { return _type == Type::Dict; }

    /// Dictionary entry, or a None value when absent or when this is not a dictionary.
    const PlistValue& operator[](const std::string& key) const;
    bool has(const std::string& key) const;
    const std::map<std::string, PlistValue>& dict() const { return _dict; }
    const std::vector<PlistValue>& array() const { return _array; }

    /// The value as text: strings as they are, numbers in decimal, booleans "true"/"false".
    std::string asString(const std::string& def = "") const;
    /// Numbers, numeric strings and booleans convert; anything else yields `def`.
    double asDouble(double def = 0.0) const;
    float asFloat(float def = 0.0f) const { return static_cast<float>(asDouble(def)); }
    int asInt(int def = 0) const;
    bool asBool(bool def = false) const;
    /// Decoded bytes of a <data> element.
    const std::vector<uint8_t>& data() const { return _data; }

private:
    friend class PlistReader;
    Type _type = Type::None;
    std::string _text;
    double _number = 0.0;
    bool _bool = false;
    std::map<std::string, PlistValue> _dict;
    std::vector<PlistValue> _array;
    std::vector<uint8_t> _data;
};

} // namespace engine
