#pragma once

#include <map>
#include <string>
#include <variant>

namespace engine {

/// Persistent key-value settings: one small JSON file in the writable folder.
///
/// Values are typed (bool, int, float, string); a getter returns its default when the key is
/// missing or holds another type (an int is accepted where a float is asked for). Setters change
/// memory only; flush() writes the whole store atomically. A store that cannot be parsed reads as
/// empty and is renamed to "<name>.corrupt" beside it, so nothing is silently destroyed.
class Settings {
public:
    static Settings* getInstance();

    static constexpr const char* fileName = "settings.json";

    bool getBoolForKey(const std::string& key, bool def = false);
    void setBoolForKey(const std::string& key, bool value);
    int getIntegerForKey(const std::string& key, int def = 0);
    void setIntegerForKey(const std::string& key, int value);
    float getFloatForKey(const std::string& key, float def = 0.0f);
    void setFloatForKey(const std::string& key, float value);
    std::string getStringForKey(const std::string& key, const std::string& def = "");
    void setStringForKey(const std::string& key, const std::string& value);

    /// Writes the store when it changed since the last load or flush; true when the file holds
    /// the current values.
    bool flush();

    /// Drops the in-memory values and reads the store again from the current writable folder.
    void reloadForTests();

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
};

} // namespace engine
