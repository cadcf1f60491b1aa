#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

/// The table of user-visible texts: one JSON object of key -> text, chosen by the device
/// language ("strings/strings-<code>.json", else "strings/strings.json"). A table that cannot be
/// read, is larger than maxFileSize, nests deeper than 64 or is not a JSON object is reported in
/// one line and gives way to the fallback table.
class LocalizedStrings {
public:
    static constexpr const char* fallbackName = "strings/strings.json";
    static constexpr size_t maxFileSize = 1 << 20;

    /// Loads the table on the first call.
    static LocalizedStrings* getInstance();

    /// The text stored under exactly `key` (first occurrence in the file); "" when the table
    /// lacks it or failed to load. The text lives as long as the table.
    const char* get(const char* key) const;

    /// Drops the table and loads it again from the current file lookup and language; texts
    /// returned before become invalid.
    void reload();

private:
    LocalizedStrings() = default;
    void load();
    bool loadTable(const std::string& name);

    rapidjson::Document document;
};
