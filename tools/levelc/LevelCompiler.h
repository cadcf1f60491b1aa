#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelnarok::fbs {
struct Timeline;
}

/// One level source: a JSON file in the flatbuffers JSON form of `Timeline`.
struct LevelSource {
    std::string path;
    std::string text;
    /// The parsed level as a finished buffer with root `Timeline`; empty when parsing failed.
    std::vector<uint8_t> buffer;
    std::string error;

    const zelnarok::fbs::Timeline* timeline() const;
};

/// Parses level sources against the level schema and joins them into one `Timelines` buffer.
class LevelCompiler {
public:
    /// Reads the schema text; false (with `error`) when it cannot be read or parsed.
    bool loadSchema(const std::string& schemaPath, std::string& error);

    /// Reads and parses `source.path`; false with `source.error` set on failure.
    bool parse(LevelSource& source) const;

    /// Joins parsed sources, in the given order, into a verified `Timelines` buffer without a
    /// file identifier.
    bool build(const std::vector<LevelSource>& sources, std::vector<uint8_t>& out, std::string& error) const;

    /// Sorts paths by file name (then by full path), the order levels take in the level file.
    static void sortByFileName(std::vector<std::string>& paths);

private:
    std::string schemaPath;
    std::string schemaText;
};
