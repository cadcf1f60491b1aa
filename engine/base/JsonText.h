#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace engine {

/// Deepest nesting of arrays and objects that any JSON file read from outside may have. Our own
/// files nest three deep at most; a file of 200,000 '[' would otherwise recurse through the parser.
constexpr int maxJsonDepth = 64;

/// True when no array or object in the text lies deeper than `maxDepth` (brackets inside strings
/// do not count). Says nothing about whether the text is JSON.
bool jsonNestingWithin(const char* text, size_t size, int maxDepth = maxJsonDepth);

/// Parses `text` into `doc` without recursion, after checking its nesting; false with a short
/// reason ("nested deeper than 64", "not JSON at offset 12") when it is refused.
bool parseJson(rapidjson::Document& doc, const std::string& text, std::string& reason);

} // namespace engine
