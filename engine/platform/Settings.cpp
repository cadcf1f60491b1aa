/*
 * Keeps typed key/value settings in memory, backed by one JSON file in the writable folder. The
 * first access of any kind loads the file; getters then read the map, setters change it and mark
 * it dirty, and flush writes it back whole. A store that cannot be read, or that is corrupt and
 * cannot be moved aside, blocks saving until a reload, while gets and sets go on working in
 * memory. Changes reach the disk only through flush.
 */
#include "engine/platform/Settings.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/JsonText.h"
#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace engine {

// Allocated on first use and never deleted, so it stays valid for code that runs during static
// destruction.
Settings* Settings::getInstance() {
    static Settings* instance = new Settings();
    return instance;
}

void Settings::ensureLoaded() {
    if (!loaded) {
        load();
    }
}

const std::string& Settings::getFilePath() {
    ensureLoaded();
    return filePath;
}

// Drops changes not yet flushed, and asks for the writable path again, so a folder changed since
// the last load takes effect here.
void Settings::reload() {
    loaded = false;
    load();
}

void Settings::load() {
    values.clear();
    dirty = false;
    unreadable = false;
    // Set before the read, so a missing or failed store is not read again on each access; only
    // reload tries again.
    loaded = true;
    auto* files = FileUtils::getInstance();
    filePath = files->getWritablePath() + fileName;
    std::vector<uint8_t> bytes;
    const FileUtils::ReadStatus status = files->readFile(filePath, maxFileSize, bytes);
    // No file is the normal first run: the map stays empty, getters give their defaults and saving
    // stays allowed.
    if (status == FileUtils::ReadStatus::Missing) {
        return;
    }
    if (status == FileUtils::ReadStatus::Unreadable) {
        // Not corrupt, only out of reach: the good copy stays where it is and nothing replaces it.
        unreadable = true;
        ErrorLog::reportOnce("settings store \"" + filePath +
                             "\" cannot be read: defaults are used and settings will not be saved this session");
        return;
    }
    // Stands for the too-large case, the one status left besides Read; a later failure overwrites
    // it.
    std::string reason = "is larger than " + std::to_string(maxFileSize) + " bytes";
    bool good = status == FileUtils::ReadStatus::Read;
    std::map<std::string, Value> parsed;
    if (good) {
        rapidjson::Document doc;
        const std::string text(bytes.begin(), bytes.end());
        good = parseJson(doc, text, reason);
        if (!good) {
            reason = "is " + reason;
            // The loop below calls MemberBegin before it tests good, and that call needs an object
            // even when parsing failed.
            doc.SetObject();
        } else if (!doc.IsObject()) {
            good = false;
            reason = "is not a JSON object";
            doc.SetObject();
        }
        for (auto it = doc.MemberBegin(); good && it != doc.MemberEnd(); ++it) {
            std::string key(it->name.GetString(), it->name.GetStringLength());
            const auto& v = it->value;
            if (v.IsBool()) {
                // The JSON type picks the stored type: true becomes a bool, 3 an int, 3.0 a float.
                // An integer too large for int, such as 3000000000, fails IsInt and is kept as a
                // float, so getIntegerForKey then returns its default.
                parsed[key] = v.GetBool();
            } else if (v.IsInt()) {
                parsed[key] = v.GetInt();
            } else if (v.IsNumber()) {
                // A number beyond float range would turn infinite and make the next flush write
                // a store that no longer parses; it is not a value this store ever writes.
                const float f = static_cast<float>(v.GetDouble());
                if (!std::isfinite(f)) {
                    good = false;
                    reason = "holds a number out of range in \"" + key + "\"";
                    break;
                }
                parsed[key] = f;
            } else if (v.IsString()) {
                parsed[key] = std::string(v.GetString(), v.GetStringLength());
            } else {
                good = false; // not a value this store ever writes
                reason = "holds a nested value in \"" + key + "\"";
                break;
            }
        }
    }
    if (good) {
        // Reached only when every member was accepted: one bad value rejects the whole store, so
        // values never holds half a file.
        values = std::move(parsed);
        return;
    }
    // Keep the unreadable store for inspection; the next flush starts a fresh one.
    const std::string aside = FileUtils::keepAside(filePath);
    if (!aside.empty()) {
        ErrorLog::reportOnce("corrupt settings store \"" + filePath + "\" (" + reason + ") moved to \"" + aside +
                             "\"");
    } else {
        // Left in place, it must not be written over either.
        unreadable = true;
        ErrorLog::reportOnce("corrupt settings store \"" + filePath + "\" (" + reason +
                             ") could not be moved aside: settings will not be saved this session");
    }
}

void Settings::set(const std::string& key, Value value) {
    ensureLoaded();
    auto it = values.find(key);
    // Equality covers the type as well as the value: int 1 over float 1.0 counts as a change.
    // Setting the same value again leaves dirty alone and spares a write.
    if (it != values.end() && it->second == value) {
        return;
    }
    values[key] = std::move(value);
    dirty = true;
}

bool Settings::getBoolForKey(const std::string& key, bool def) {
    ensureLoaded();
    auto it = values.find(key);
    if (it != values.end()) {
        // A value stored under another type counts as absent: def is returned and nothing is
        // converted.
        if (auto* b = std::get_if<bool>(&it->second)) {
            return *b;
        }
    }
    return def;
}

int Settings::getIntegerForKey(const std::string& key, int def, int minValue, int maxValue) {
    // The default is clamped too: def 0 with range 1 to 5 gives 1. minValue must not exceed
    // maxValue, as std::clamp requires.
    return std::clamp(getIntegerForKey(key, def), minValue, maxValue);
}

int Settings::getIntegerForKey(const std::string& key, int def) {
    ensureLoaded();
    auto it = values.find(key);
    if (it != values.end()) {
        if (auto* i = std::get_if<int>(&it->second)) {
            return *i;
        }
    }
    return def;
}

float Settings::getFloatForKey(const std::string& key, float def) {
    ensureLoaded();
    auto it = values.find(key);
    if (it != values.end()) {
        if (auto* f = std::get_if<float>(&it->second)) {
            return *f;
        }
        // A whole number in the file, such as 2, loads as an int, so it is accepted here; the
        // integer getter does not take a float in return.
        if (auto* i = std::get_if<int>(&it->second)) {
            return static_cast<float>(*i);
        }
    }
    return def;
}

std::string Settings::getStringForKey(const std::string& key, const std::string& def) {
    ensureLoaded();
    auto it = values.find(key);
    if (it != values.end()) {
        if (auto* s = std::get_if<std::string>(&it->second)) {
            return *s;
        }
    }
    return def;
}

void Settings::setBoolForKey(const std::string& key, bool value) {
    set(key, value);
}
void Settings::setIntegerForKey(const std::string& key, int value) {
    set(key, value);
}
void Settings::setFloatForKey(const std::string& key, float value) {
    // JSON has no NaN or infinity; storing one would make the whole store unreadable.
    if (!std::isfinite(value)) {
        // The value already stored under the key, if there is one, stays in force.
        ErrorLog::reportOnce("setting \"" + key + "\" refuses a non-finite value");
        return;
    }
    set(key, value);
}
void Settings::setStringForKey(const std::string& key, const std::string& value) {
    set(key, value);
}

bool Settings::canSave() {
    ensureLoaded();
    return !unreadable;
}

// True means that the file needs no further write, which includes having had nothing to save;
// false means that the changes live only in memory.
bool Settings::flush() {
    ensureLoaded();
    if (unreadable) {
        return false;
    }
    if (!dirty) {
        return true;
    }
    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.StartObject();
    for (const auto& [key, value] : values) {
        // Key and string lengths are passed explicitly, so text holding a NUL byte is written
        // whole, matching the length-based reads in load.
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        if (auto* b = std::get_if<bool>(&value)) {
            writer.Bool(*b);
        } else if (auto* i = std::get_if<int>(&value)) {
            writer.Int(*i);
        } else if (auto* f = std::get_if<float>(&value)) {
            // Written as a double so that the float reads back bit for bit.
            writer.Double(static_cast<double>(*f));
        } else {
            const auto& s = std::get<std::string>(value);
            writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
        }
    }
    writer.EndObject();
    // On failure dirty stays set, so the next flush tries again with the full map.
    if (!FileUtils::getInstance()->writeFileAtomically(filePath, out.GetString(), out.GetSize())) {
        return false;
    }
    dirty = false;
    return true;
}

} // namespace engine
