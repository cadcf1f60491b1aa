#pragma once

#include <rapidjson/document.h>

/// The table of user-visible texts: one JSON object of key -> text, chosen by the device
/// language ("strings/strings-<code>.json", else "strings/strings.json").
class LocalizedStrings {
public:
    /// Loads the table on the first call.
    static LocalizedStrings* getInstance();

    /// The text stored under exactly `key` (first occurrence in the file); "" when the table
    /// lacks it or failed to load. The text lives as long as the table.
    const char* get(const char* key) const;

    /// Drops the table and loads it again from the current file lookup and language; texts
    /// returned before become invalid.
    void resetForTests();

private:
    LocalizedStrings() = default;
    void load();

    rapidjson::Document document;
};
