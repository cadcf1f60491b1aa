#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <variant>

namespace engine {

/// Persistent key-value settings: one small JSON file in the writable folder.
///
/// Values are typed (bool, int, float, string); a getter returns its default when the key is
/// missing or holds another type (an int is accepted where a float is asked for). Setters change
/// memory only; flush() writes the whole store atomically. A store that cannot be parsed, nests
/// deeper than 64 or is larger than maxFileSize reads as empty and is moved aside as
/// "<name>.corrupt" (".corrupt.2"... when taken), so nothing is silently destroyed. A store that
/// exists but cannot be read is left where it is: the values read as defaults and flush() writes
/// nothing over it for the rest of the session.
class Settings {
public:
    static Settings* getInstance();

    static constexpr const char* fileName = "settings.json";
    /// A store holds a handful of short values: anything this large is not one of ours.
    static constexpr size_t maxFileSize = 64 * 1024;

    bool getBoolForKey(const std::string& key, bool def = false);
    void setBoolForKey(const std::string& key, bool value);
    int getIntegerForKey(const std::string& key, int def = 0);
    /// The stored value brought into [minValue, maxValue], so that a hand-edited store cannot give
    /// a caller a number it never expects.
    int getIntegerForKey(const std::string& key, int def, int minValue, int maxValue);
    void setIntegerForKey(const std::string& key, int value);
    float getFloatForKey(const std::string& key, float def = 0.0f);
    void setFloatForKey(const std::string& key, float value);
    std::string getStringForKey(const std::string& key, const std::string& def = "");
    void setStringForKey(const std::string& key, const std::string& value);

    /// Writes the store when it changed since the last load or flush; true when the file holds
    /// the current values. Always false (and nothing written) when the store could not be read.
    bool flush();
    /// False when the store on disk could not be read this session, so it is never written over.
    bool canSave();

    /// Drops the in-memory values and reads the store again from the current writable folder (one
    /// that changed since the first read).
    void reload();

    /// Full path of the store file in use (loaded on first access).
    const std::string& getFilePath();

private:
    using Value = std::variant<bool, int, float, std::string>;

    Settings() = default;
    void ensureLoaded();
    void load();
    void set(const std::string& key, Value value);

    std::map<std::string, Value> values;
    std::string filePath;
    bool loaded = false;
    bool dirty = false;
    bool unreadable = false;
};

} // namespace engine
