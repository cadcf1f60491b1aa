/*
 * Keeps a list of requests waiting for the service and mirrors it in a sealed file, so that they
 * outlast a restart. open() loads the list and comes first, as it also sets the file the other
 * methods write to. put() adds or replaces an entry, nextDue() picks the one to send, and the
 * caller then reports back with remove() or retryLater(). Each change rewrites the whole file
 * through persist(). List order matters: nextDue() prefers earlier entries and holds a sign-out
 * behind older ones of its token.
 */
#include "plugins/game_services/ServicesOutbox.h"

#include "engine/base/ErrorLog.h"
#include "plugins/game_services/ServiceCodec.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>

namespace plugins {

namespace {

// fromJson() refuses a file with another number as a whole and open() moves it aside, so raising
// this gives up the entries stored before.
constexpr int fileVersion = 1;

// These words are stored in the file, and fromJson() compares against the same strings, so a new
// kind needs a branch there and in toJson() too.
const char* kindName(ServicesOutbox::Kind kind) {
    switch (kind) {
    case ServicesOutbox::Kind::Run:
        return "run";
    case ServicesOutbox::Kind::Save:
        return "save";
    case ServicesOutbox::Kind::Unlock:
        return "unlock";
    case ServicesOutbox::Kind::SignOut:
        return "sign_out";
    }
    return "";
}

bool isToken(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

/// Reads the members of one entry, refusing a wrong type, a missing member or one it does not know.
class EntryReader {
public:
    // Only a reference is kept, so the value's document must outlive the reader.
    explicit EntryReader(const rapidjson::Value& value) : value(value) {}

    // Like the other typed readers, it counts the member through take(), leaves `out` alone on
    // failure and puts the member's name into `reason`.
    bool string(const char* name, std::string& out) {
        const auto it = take(name);
        if (!it || !it->IsString()) {
            return fail(name);
        }
        out.assign(it->GetString(), it->GetStringLength());
        return true;
    }
    bool integer(const char* name, int64_t& out, int64_t low, int64_t high) {
        const auto it = take(name);
        if (!it || !it->IsInt64() || it->GetInt64() < low || it->GetInt64() > high) {
            return fail(name);
        }
        out = it->GetInt64();
        return true;
    }
    // Finite values are required because these numbers are times that nextDue() compares with
    // `now`.
    bool number(const char* name, double& out) {
        const auto it = take(name);
        if (!it || !it->IsNumber() || !std::isfinite(it->GetDouble())) {
            return fail(name);
        }
        out = it->GetDouble();
        return true;
    }
    bool boolean(const char* name, bool& out) {
        const auto it = take(name);
        if (!it || !it->IsBool()) {
            return fail(name);
        }
        out = it->GetBool();
        return true;
    }
    /// True when every member was read.
    bool complete() {
        // Comparing counts also catches a name that occurs twice: FindMember finds one of the two,
        // so `used` stays below MemberCount(). This holds as long as each name is read once per
        // entry.
        if (used != value.MemberCount()) {
            reason = "an entry has a member the outbox does not know";
            return false;
        }
        return true;
    }

    std::string reason;

private:
    const rapidjson::Value* take(const char* name) {
        const auto it = value.FindMember(name);
        if (it == value.MemberEnd()) {
            return nullptr;
        }
        ++used;
        return &it->value;
    }
    bool fail(const char* name) {
        reason = std::string("an entry's \"") + name + "\" is missing or wrong";
        return false;
    }

    const rapidjson::Value& value;
    rapidjson::SizeType used = 0;
};

} // namespace

// The wait doubles with each attempt up to backoffCap, and the random part spreads it between half
// and all of that, so that clients do not return in step. With 3 attempts and random01 0.5 it is 8
// * 0.75 = 6 times backoffBase, if the cap is not reached. Clamping the exponent keeps the power
// finite.
double ServicesOutbox::backoff(int attempts, double random01) {
    const double full = std::min(backoffCap, backoffBase * std::pow(2.0, std::clamp(attempts, 0, 30)));
    return full * (0.5 + 0.5 * std::clamp(random01, 0.0, 1.0));
}

// Five members are common to all kinds; the rest depend on the kind. fromJson() refuses a missing
// or an extra member, so a field added here must be read there as well.
std::string ServicesOutbox::toJson(const std::vector<Entry>& list) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("version");
    w.Int(fileVersion);
    w.Key("entries");
    w.StartArray();
    for (const Entry& e : list) {
        w.StartObject();
        w.Key("id");
        w.String(e.id.c_str(), static_cast<rapidjson::SizeType>(e.id.size()));
        w.Key("kind");
        w.String(kindName(e.kind));
        w.Key("token");
        w.String(e.token.c_str(), static_cast<rapidjson::SizeType>(e.token.size()));
        w.Key("attempts");
        w.Int(e.attempts);
        w.Key("next_at");
        w.Double(e.nextAt);
        switch (e.kind) {
        case Kind::Run:
            w.Key("ticket");
            w.String(e.ticket.c_str(), static_cast<rapidjson::SizeType>(e.ticket.size()));
            w.Key("score");
            w.Int64(e.score);
            w.Key("replay");
            w.String(e.replay.c_str(), static_cast<rapidjson::SizeType>(e.replay.size()));
            w.Key("not_before");
            w.Double(e.notBefore);
            w.Key("expires_at");
            w.Double(e.expiresAt);
            w.Key("awaiting_verdict");
            w.Bool(e.awaitingVerdict);
            break;
        case Kind::Save:
            w.Key("name");
            w.String(e.name.c_str(), static_cast<rapidjson::SizeType>(e.name.size()));
            w.Key("data");
            w.String(e.data.c_str(), static_cast<rapidjson::SizeType>(e.data.size()));
            w.Key("if_match");
            w.Int64(e.ifMatch);
            w.Key("conflict");
            w.Bool(e.conflict);
            w.Key("cloud_version");
            w.Int64(e.cloudVersion);
            w.Key("cloud_data");
            w.String(e.cloudData.c_str(), static_cast<rapidjson::SizeType>(e.cloudData.size()));
            break;
        case Kind::Unlock:
            w.Key("achievement");
            w.String(e.achievement.c_str(), static_cast<rapidjson::SizeType>(e.achievement.size()));
            break;
        case Kind::SignOut:
            break;
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Accepts the list whole or not at all: entries gather in `read`, and `out` is replaced only after
// the last one has passed.
bool ServicesOutbox::fromJson(const rapidjson::Document& doc, std::vector<Entry>& out, std::string& reason) {
    if (!doc.IsObject() || doc.MemberCount() != 2 || !doc.HasMember("version") || !doc["version"].IsInt() ||
        doc["version"].GetInt() != fileVersion || !doc.HasMember("entries") || !doc["entries"].IsArray()) {
        reason = "not an outbox of version " + std::to_string(fileVersion);
        return false;
    }
    const auto& list = doc["entries"];
    if (list.Size() > maxEntries) {
        reason = "more than " + std::to_string(maxEntries) + " entries";
        return false;
    }
    std::vector<Entry> read;
    for (const auto& value : list.GetArray()) {
        if (!value.IsObject()) {
            reason = "an entry is not an object";
            return false;
        }
        EntryReader r(value);
        Entry e;
        std::string kind;
        int64_t attempts = 0;
        // The chain stops at the first member that fails, so r.reason names that one. The upper
        // limit on attempts keeps the cast to int exact.
        bool ok = r.string("id", e.id) && r.string("kind", kind) && r.string("token", e.token) &&
                  r.integer("attempts", attempts, 0, 1000000) && r.number("next_at", e.nextAt);
        e.attempts = static_cast<int>(attempts);
        if (ok && kind == "run") {
            e.kind = Kind::Run;
            ok = r.string("ticket", e.ticket) && r.integer("score", e.score, 0, INT64_MAX) &&
                 r.string("replay", e.replay) && r.number("not_before", e.notBefore) &&
                 r.number("expires_at", e.expiresAt) && r.boolean("awaiting_verdict", e.awaitingVerdict);
            // A failed identifier check leaves r.reason empty, and the caller then gets the
            // general "an entry is malformed".
            ok = ok && ServiceCodec::isIdentifier(e.id, 64, true) && ServiceCodec::isIdentifier(e.ticket, 64, true);
        } else if (ok && kind == "save") {
            e.kind = Kind::Save;
            ok = r.string("name", e.name) && r.string("data", e.data) && r.integer("if_match", e.ifMatch, 0, INT64_MAX) &&
                 r.boolean("conflict", e.conflict) && r.integer("cloud_version", e.cloudVersion, 0, INT64_MAX) &&
                 r.string("cloud_data", e.cloudData);
            ok = ok && ServiceCodec::isIdentifier(e.name, 32, false);
        } else if (ok && kind == "unlock") {
            e.kind = Kind::Unlock;
            ok = r.string("achievement", e.achievement) && ServiceCodec::isIdentifier(e.achievement, 64, true);
        } else if (ok && kind == "sign_out") {
            e.kind = Kind::SignOut;
        } else if (ok) {
            r.reason = "an entry of an unknown kind";
            ok = false;
        }
        if (!ok || !r.complete()) {
            reason = r.reason.empty() ? "an entry is malformed" : r.reason;
            return false;
        }
        if (!isToken(e.token) || e.id.empty() || e.id.size() > 80) {
            reason = "an entry has a malformed token or id";
            return false;
        }
        // Ids must be unique because find(), put(), remove() and retryLater() act on the first
        // match.
        if (std::any_of(read.begin(), read.end(), [&](const Entry& other) { return other.id == e.id; })) {
            reason = "two entries have one id";
            return false;
        }
        read.push_back(std::move(e));
    }
    out = std::move(read);
    return true;
}

// False means the file exists but cannot be read; the list is then empty and later writes fail,
// which protects the file. A missing or damaged file gives true and an empty list. `keptAside`
// names the copy of a damaged one and stays empty if it could not be moved.
bool ServicesOutbox::open(const std::string& folder) {
    entries.clear();
    keptAside.clear();
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    file = SealedJsonFile(dir + fileName, maxFileSize);
    rapidjson::Document doc;
    std::string reason;
    switch (file.read(doc, reason)) {
    case SealedJsonFile::Read::Missing:
        return true;
    case SealedJsonFile::Read::Unreadable:
        return false;
    case SealedJsonFile::Read::Damaged:
        keptAside = file.keepAside(reason);
        return true;
    case SealedJsonFile::Read::Ok:
        break;
    }
    if (!fromJson(doc, entries, reason)) {
        entries.clear();
        // The seal matched here but the contents are not a valid outbox; the file is kept aside
        // just like a damaged one.
        keptAside = file.keepAside(reason);
    }
    return true;
}

// The pointer leads into `entries`, so it must not be used after a put(), remove() or open().
const ServicesOutbox::Entry* ServicesOutbox::find(const std::string& id) const {
    for (const Entry& e : entries) {
        if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

bool ServicesOutbox::persist() {
    return file.write(toJson(entries));
}

// An entry with a known id is replaced in its place, which keeps its turn and works even when the
// list is full. False means either that the list was full and the entry dropped, or that the write
// failed; in the second case the entry is still in memory and goes out with the next successful
// write.
bool ServicesOutbox::put(Entry entry) {
    for (Entry& e : entries) {
        if (e.id == entry.id) {
            e = std::move(entry);
            return persist();
        }
    }
    if (entries.size() >= maxEntries) {
        engine::ErrorLog::reportOnce("game services: the outbox is full; a new entry was dropped");
        return false;
    }
    entries.push_back(std::move(entry));
    return persist();
}

// The result tells whether the id was found, not whether the file was written.
bool ServicesOutbox::remove(const std::string& id) {
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
    if (it == entries.end()) {
        return false;
    }
    entries.erase(it);
    persist();
    return true;
}

void ServicesOutbox::retryLater(const std::string& id, double now, double random01, double retryAfter) {
    for (Entry& e : entries) {
        if (e.id == id) {
            // The wait is taken from the count before this failure, so the first one gives at most
            // backoffBase. A longer wait asked for by the service wins: with a backoff of 6
            // seconds and retryAfter 30, the entry is due at now + 30.
            e.nextAt = now + std::max(backoff(e.attempts, random01), retryAfter);
            ++e.attempts;
            persist();
            return;
        }
    }
}

// Cuts short the waits of entries that have failed before. `attempts` is kept, so another failure
// goes on with the longer waits, and `notBefore` is untouched, so nextDue() still respects it. The
// file is written once, and only if something changed.
void ServicesOutbox::retryAllNow(double now) {
    bool changed = false;
    for (Entry& e : entries) {
        if (e.attempts > 0 && e.nextAt > now && !e.conflict) {
            e.nextAt = now;
            changed = true;
        }
    }
    if (changed) {
        persist();
    }
}

const ServicesOutbox::Entry* ServicesOutbox::nextDue(double now) const {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Both times must have passed: with nextAt 100 and notBefore 130, an entry is not due at
        // 120. One in conflict is passed over until its flag is cleared, however old it is.
        if (e.conflict || std::max(e.nextAt, e.notBefore) > now) {
            continue;
        }
        if (e.kind == Kind::SignOut) {
            // A sign-out waits for every earlier entry of its token, including those in conflict
            // or not yet due, so it is not sent ahead of work that still needs the token. With a
            // waiting run of token A, a sign-out of A and a due unlock of token B, the unlock is
            // returned.
            const bool earlier = std::any_of(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i),
                                             [&](const Entry& other) { return other.token == e.token; });
            if (earlier) {
                continue;
            }
        }
        return &e;
    }
    return nullptr;
}

} // namespace plugins
