/*
 * Answers the game's HTTP API and settles submitted runs in background threads. A request pays its
 * rate limits, passes a bearer token check where the route asks for one, and reaches a handler
 * that reads strict JSON, works on the database and returns a Reply. A run starts as a ticket, is
 * stored as pending by submit(), and is replayed by verifyOne(), which books scores, stars and
 * achievements in one transaction and raises the rank index after the commit. Tickets and
 * submissions are checked against the level table, so loadLevels() has to succeed before requests
 * are served.
 */
#include "server/Service.h"

#include "engine/base/JsonText.h"
#include "src/app/Replay.h"
#include "src/data/Config.h"
#include "src/data/TimelineLoader.h"
#include "src/game/GameTables.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/random.h>
#include <zlib.h>

#include "schema/levels_generated.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>

namespace server {

namespace {

// In bytes. It has to leave room for the largest saved game in base64: maxSaveBytes of 65536
// becomes 87384 characters, which fits in 131072 together with the JSON around it.
constexpr std::size_t maxBody = 128u << 10;
// Runs get a wider cap than other bodies because a replay of maxCompressedReplay bytes takes
// 349528 base64 characters. Raising one of the two limits means checking the other.
constexpr std::size_t maxRunBody = 512u << 10;
constexpr std::size_t maxCompressedReplay = 256u << 10;
// Limits the output separately from the input, since a short compressed stream can expand to many
// times its size.
constexpr std::size_t maxInflatedReplay = 4u << 20;
constexpr std::size_t maxSaveBytes = 64u << 10;
// Nesting levels a body may have. Body::parse() counts them on the raw text before the parser sees
// it.
constexpr int maxDepth = 16;
// Seconds a link code lives, so ten minutes from linkCode() to link().
constexpr int64_t linkCodeLifetime = 600;
constexpr const char* linkAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr const char* totalBoard = "leaderboard_high_scores";
constexpr const char* beatTheScore = "achievement_beat_the_score";
// Compared with the all-time total, the sum of a player's best scores per level, and not with the
// score of a single run.
constexpr int64_t beatTheScoreTotal = 100000;

// The ids that a verified run may unlock. verifyOne() drops earned ids that are not in this list,
// unlock() uses it to tell a refused id from an unknown one, and achievements() lists these ids
// first, in this order.
std::vector<std::string> gameAchievements() {
    std::vector<std::string> ids = {"achievement_shoot_the_duck", "achievement_hit_the_shield",
                                    "achievement_hit_the_turbo"};
    for (const auto& w : gametables::weapons) {
        ids.emplace_back(w.achievement);
    }
    ids.emplace_back(beatTheScore);
    return ids;
}

// --- bytes ---------------------------------------------------------------------------------------

std::string hex(const unsigned char* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0x4f becomes "4f". The bytes are unsigned, which keeps both
        // indexes between 0 and 15.
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// Gives 64 lowercase hex characters. Tokens and link codes are written to the database in this
// form only, and submit() uses it to tell whether a replay text is the same one as before.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return hex(digest, sizeof digest);
}

// Fills the whole buffer or throws. getrandom() may deliver fewer bytes than asked, so the loop
// continues at the offset reached.
void randomBytes(unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(out + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            throw std::runtime_error("no random source");
        }
    }
}

// The text is twice as long as the byte count: 16 bytes give 32 characters for ids, 32 bytes give
// the 64 characters that authenticate() expects of a token.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> b(bytes);
    randomBytes(b.data(), b.size());
    return hex(b.data(), b.size());
}

/// Strict base64 with padding; false for anything else.
bool base64Decode(const std::string& text, std::vector<uint8_t>& out) {
    // The alphabet is checked here in full because EVP_DecodeBlock tolerates surrounding
    // whitespace and does not report how much padding it saw.
    if (text.size() % 4 != 0) {
        return false;
    }
    std::size_t pad = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                           c == '/';
        // Padding may stand only in the last two positions, and once one "=" was seen nothing but
        // "=" may follow. "ab=c" therefore fails at the "c", and "a===" fails at its first "=".
        if (c == '=' && i + 2 >= text.size()) {
            ++pad;
        } else if (!alpha || pad) {
            return false;
        }
    }
    out.assign(text.size() / 4 * 3, 0);
    // Empty text is valid and yields no bytes. It returns here, before the decoder is called.
    if (text.empty()) {
        return true;
    }
    // The decoder writes three bytes for each four characters, padding included, which is why the
    // buffer was sized to the full count beforehand.
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) {
        return false;
    }
    // Padding was decoded as zero bytes and has to be cut off. "TQ==" gives n = 3 and pad = 2, so
    // one byte remains.
    out.resize(static_cast<std::size_t>(n) - pad);
    return true;
}

// TooLarge is kept apart from Bad so that submit() can answer 413 for one and 422 for the other.
// verifyOne() treats both as a replay that does not decode.
enum class Inflate { Ok, Bad, TooLarge };

// Inflates one complete zlib stream into out, chunk by chunk. The result is usable only with Ok;
// on the other outcomes out may hold a partial stream. Each return after a successful
// inflateInit() has to release the zlib state with inflateEnd().
Inflate inflateCapped(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::size_t cap) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return Inflate::Bad;
    }
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    out.clear();
    uint8_t chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // This also catches Z_BUF_ERROR, which zlib reports when it can make no progress. It
        // occurs when the input ran out exactly as a chunk was filled and the stream still lacks
        // its end.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            return Inflate::Bad;
        }
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        // Checked after each chunk, so out exceeds the cap by at most one chunk of 16384 bytes
        // before the work stops.
        if (out.size() > cap) {
            inflateEnd(&z);
            return Inflate::TooLarge;
        }
        // The test for free output space matters: with a full chunk zlib may still hold output for
        // input it has already consumed, and another round is needed to fetch it.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            return Inflate::Bad; // the stream ends before its end marker
        }
    }
    // Bytes after the end marker make the input Bad, so the data must be exactly one stream with
    // nothing appended.
    const bool trailing = z.avail_in != 0;
    inflateEnd(&z);
    return trailing ? Inflate::Bad : Inflate::Ok;
}

// --- JSON ----------------------------------------------------------------------------------------

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Builds a JSON text in memory. The helpers write one member each, while callers open and close
// objects and arrays through w themselves, so the text is complete only after the last End call.
class Json {
    rapidjson::StringBuffer buf; // before the writer, which holds it

public:
    Json() : w(buf) {}
    Writer w;
    std::string str() const { return buf.GetString(); }
    void key(const char* k) { w.Key(k); }
    void str(const char* k, const std::string& v) {
        w.Key(k);
        // The length is passed along so that a string with a zero byte inside is written whole
        // instead of being cut there.
        w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
    }
    void num(const char* k, int64_t v) {
        w.Key(k);
        w.Int64(v);
    }
    void boolean(const char* k, bool v) {
        w.Key(k);
        w.Bool(v);
    }
};

/// An answer that ends a request: an error, or a success built early.
struct Reply {
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The shape shared by the error answers: a short fixed code for programs and a sentence for
// people. A save conflict builds its own body, because it adds the current copy.
Reply error(int status, const std::string& code, const std::string& message) {
    Json j;
    j.w.StartObject();
    j.str("error", code);
    j.str("message", message);
    j.w.EndObject();
    return {status, j.str(), {}};
}

Reply ok(int status, const std::string& body) {
    return {status, body, {}};
}

/// A request body checked against its members: each read once, unknown ones refused.
class Body {
public:
    // Returns false with the answer to send in fail. The checks run from cheap to costly: size,
    // media type, nesting depth on the raw text, then the parse. On success doc is an object,
    // which the field readers and noOthers() rely on.
    bool parse(const httplib::Request& req, std::size_t cap, Reply& fail, bool emptyIsObject = false) {
        if (req.body.size() > cap) {
            fail = error(413, "too_large", "the body has " + std::to_string(req.body.size()) + " bytes, at most " +
                                               std::to_string(cap) + " are taken");
            return false;
        }
        // Only createAccount() asks for this. It returns before the media type check, so a POST
        // with neither body nor Content-Type is accepted.
        if (req.body.empty() && emptyIsObject) {
            doc.SetObject();
            return true;
        }
        const std::string type = req.get_header_value("Content-Type");
        // A prefix test, so that "application/json; charset=utf-8" passes too.
        if (type.rfind("application/json", 0) != 0) {
            fail = error(415, "unsupported_media_type", "send the body as application/json");
            return false;
        }
        if (!engine::jsonNestingWithin(req.body.data(), req.body.size(), maxDepth)) {
            fail = error(400, "bad_json", "the JSON nests deeper than " + std::to_string(maxDepth) + " levels");
            return false;
        }
        std::string reason;
        if (!engine::parseJson(doc, req.body, reason)) {
            fail = error(400, "bad_json", "the body is not JSON: " + reason);
            return false;
        }
        if (!doc.IsObject()) {
            fail = error(400, "bad_request", "the body must be a JSON object");
            return false;
        }
        return true;
    }

    // Reads a required whole number within min and max, both included. The name is recorded before
    // the checks so that noOthers() knows it. out changes only on success.
    bool integer(const char* name, int64_t min, int64_t max, int64_t& out, Reply& fail) {
        _seen.insert(name);
        if (!doc.HasMember(name)) {
            fail = error(400, "bad_request", std::string("missing member \"") + name + "\"");
            return false;
        }
        const auto& v = doc[name];
        // IsInt64() is false for numbers written with a fraction, so 2.0 is refused just as "2" in
        // quotes is.
        if (!v.IsInt64() || v.GetInt64() < min || v.GetInt64() > max) {
            fail = error(400, "bad_request", std::string("\"") + name + "\" must be a whole number from " +
                                                 std::to_string(min) + " to " + std::to_string(max));
            return false;
        }
        out = v.GetInt64();
        return true;
    }

    // Reads a required string. The same pattern as integer(): record the name, check, and touch
    // out only on success.
    bool text(const char* name, std::size_t maxLength, std::string& out, Reply& fail) {
        _seen.insert(name);
        if (!doc.HasMember(name)) {
            fail = error(400, "bad_request", std::string("missing member \"") + name + "\"");
            return false;
        }
        const auto& v = doc[name];
        if (!v.IsString()) {
            fail = error(400, "bad_request", std::string("\"") + name + "\" must be a string");
            return false;
        }
        // The length counts the bytes of the UTF-8 text, so characters outside ASCII use up more
        // than one.
        if (v.GetStringLength() > maxLength) {
            fail = error(413, "too_large", std::string("\"") + name + "\" is longer than " +
                                               std::to_string(maxLength) + " characters");
            return false;
        }
        out.assign(v.GetString(), v.GetStringLength());
        return true;
    }

    /// False when the body has a member no field read.
    bool noOthers(Reply& fail) {
        // Has to run after the last integer() or text() call, since those fill _seen. The handlers
        // put it at the end of their || chain for this reason; called earlier, it would report
        // valid members as unknown.
        for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            if (!_seen.count(name)) {
                // The name comes from the client, so at most 40 bytes of it are echoed.
                fail = error(400, "bad_request", "unknown member \"" + name.substr(0, 40) + "\"");
                return false;
            }
        }
        return true;
    }

    rapidjson::Document doc;

private:
    // Names the handler asked for, whether or not the body had them.
    std::set<std::string> _seen;
};

bool validId(const std::string& s, std::size_t min, std::size_t max) {
    return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
           });
}

int64_t weekStart(int64_t t) {
    // 1970-01-05 was a Monday.
    const int64_t monday = 4 * 86400;
    const int64_t week = 7 * 86400;
    // The second modulo keeps the remainder positive for moments before the first Monday. For t =
    // 0, (0 - 345600) % 604800 is -345600, adding a week gives 259200, and the result is -259200,
    // the Monday before 1970-01-01.
    return t - (((t - monday) % week) + week) % week;
}

int64_t dayStart(int64_t t) {
    // Days start at midnight UTC. For t = 90000 the remainder is 3600, which gives 86400.
    return t - ((t % 86400) + 86400) % 86400;
}

/// The periods a moment counts in: all time, its week, its day.
std::array<std::string, 3> periodsOf(int64_t t) {
    // The start time is part of the key, so a new week or day begins with an empty board and
    // nothing has to be reset. For t = 432000 the keys are "all", "w345600" and "d432000". The
    // order matters: verifyOne() and leaderboard() pick periods by index.
    return {"all", "w" + std::to_string(weekStart(t)), "d" + std::to_string(dayStart(t))};
}

// Derives a display name from the four characters after "p_", so "p_3fa9..." becomes "Pilot 3FA9".
// Nothing is stored, and two players can share a name; the id is what tells them apart.
std::string playerName(const std::string& id) {
    std::string tag = id.substr(2, 4);
    std::transform(tag.begin(), tag.end(), tag.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return "Pilot " + tag;
}

/// The longest a level's script plays: every wait, loops repeated, skips not taken.
double scriptSeconds(const zelnarok::fbs::Timeline* timeline) {
    const auto* actions = timeline ? timeline->actions() : nullptr;
    if (!actions) {
        return 0;
    }
    // end_index names the last action played, hence the + 1, and zero or less means the whole
    // list. With 10 actions and an end_index of 4, actions 0 to 4 are played.
    const int end = std::min<int>(static_cast<int>(actions->size()),
                                  timeline->end_index() > 0 ? timeline->end_index() + 1 : static_cast<int>(actions->size()));
    struct Loop {
        int begin;
        int left;
    };
    std::vector<Loop> loops;
    double seconds = 0;
    // Bounds the number of actions walked, because nested loops with large counts multiply. When
    // it runs out, the seconds summed so far are returned.
    int64_t budget = 1000000;
    for (int i = 0; i < end && budget-- > 0; ++i) {
        const auto* a = actions->Get(static_cast<unsigned>(i));
        // A negative wait counts as zero, so it cannot shorten the bound.
        seconds += std::max(0.0f, a->wait());
        if (a->type() == zelnarok::fbs::ActionType::LoopBegin) {
            // A count below 1 is taken as 1, since the body is passed through once in any case.
            loops.push_back({i, std::max<int>(1, a->count())});
        } else if (a->type() == zelnarok::fbs::ActionType::LoopEnd && !loops.empty()) {
            if (--loops.back().left > 0) {
                // The loop's ++i then moves to the action after LoopBegin, so the loop is not
                // pushed a second time. With a count of 3, left goes 2, 1, 0 and the body is
                // played three times.
                i = loops.back().begin;
            } else {
                loops.pop_back();
            }
        }
    }
    return seconds;
}

} // namespace

// --- the service ---------------------------------------------------------------------------------

Service::Service(std::unique_ptr<Db> db, std::unique_ptr<RankIndex> ranks, ServiceOptions options,
                 std::unique_ptr<RateLimits> limits)
    : _db(std::move(db)), _ranks(std::move(ranks)), _options(std::move(options)),
      _limits(limits ? std::move(limits) : std::make_unique<LocalRateLimits>()) {
    // Replays recorded by this very build are always accepted, and the options can add others.
    // submit() checks against this set and info() publishes it. If no limiter was passed in, the
    // initialiser above has already put a LocalRateLimits in its place.
    _builds.insert(Replay::buildIdentity());
    for (const auto& b : _options.extraBuilds) {
        _builds.insert(b);
    }
}

// The verifier threads use this object, so they have to be joined before its members are
// destroyed.
Service::~Service() {
    stopVerifiers();
}

// Seconds since 1970 plus the offset that the test clock route can move. Expiry, periods and
// stored times all take the time from here, so they shift together.
int64_t Service::now() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + _clockOffset.load();
}

// Reads the level file and keeps two things from it: its fingerprint and a step limit for each
// level. On false, error holds the reason, and the service cannot issue usable tickets.
bool Service::loadLevels(std::string& error) {
    const std::string path = _options.assets + "/" + TimelineLoader::fileName;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in.good()) {
        error = "cannot read the level file " + path;
        return false;
    }
    // A file that cannot be opened yields no bytes and is reported here. Verification must come
    // before GetTimelines(), which reads the buffer in place and trusts the offsets in it.
    if (bytes.empty() || bytes.size() > TimelineLoader::maxFileSize || !TimelineLoader::verify(bytes.data(), bytes.size())) {
        error = "the level file " + path + " is missing or damaged";
        return false;
    }
    // Taken over the raw file bytes. submit() compares it with the fingerprint in a replay to see
    // that the run was played on the same levels.
    _levelFingerprint = Replay::fingerprint(bytes);
    // Points into bytes, which ends with this function. Only computed step limits may be kept, not
    // pointers into the timelines.
    const auto* timelines = zelnarok::fbs::GetTimelines(bytes.data());
    // Makes a repeated call replace the table instead of appending to it. The position in the
    // table is the level number.
    _levels.clear();
    for (const auto* t : *timelines->timelines()) {
        // Slow motion after hits stretches the script, a boss may outlast it: twice the script,
        // and the margin on top, bound a run.
        const double seconds = 2.0 * scriptSeconds(t) + static_cast<double>(_options.stepMarginSeconds);
        // Converts seconds to steps at 60 per second. A script of 90 s with a margin of 30 s gives
        // 210 s, so 12600 steps.
        _levels.push_back({static_cast<int64_t>(seconds * 60.0)});
    }
    if (_levels.empty()) {
        error = "the level file " + path + " holds no level";
        return false;
    }
    return true;
}

/// Every route's body: the request in, one answer out.
class Handlers {
public:
    // One instance serves all routes and keeps nothing per request, so concurrent requests meet
    // only in the service it refers to. That service has to outlive it.
    explicit Handlers(Service& s) : s(s) {}
    Service& s;

    // The hash is kept along with the id so that signOut() can delete exactly the token that was
    // used.
    struct Player {
        std::string id;
        std::string tokenHash;
    };

    // The text that the per-address limits are counted under. X-Forwarded-For is read only when
    // the options say a proxy is in front; otherwise a client could choose its own address by
    // sending the header.
    std::string address(const httplib::Request& req) const {
        if (s._options.trustProxy) {
            const std::string forwarded = req.get_header_value("X-Forwarded-For");
            if (!forwarded.empty()) {
                // Proxies append to the list, so the last entry is the one the nearest proxy
                // wrote, while earlier ones may come from the client. From "A, B" this takes " B",
                // and the erase drops the blank.
                const auto comma = forwarded.rfind(',');
                std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
                last.erase(0, last.find_first_not_of(' '));
                return last;
            }
        }
        return req.remote_addr;
    }

    // Answers 429 with the wait both in the text and in Retry-After, where HTTP clients look for
    // it.
    static Reply limited(int seconds) {
        Reply r = error(429, "rate_limited", "too many requests; try again in " + std::to_string(seconds) + " s");
        r.headers.emplace_back("Retry-After", std::to_string(seconds));
        return r;
    }

    /// The per-address limit alone, for a request that carries no token (one with a token pays it
    /// in authenticate(), in the same round trip as the player's).
    bool addressAllowed(const httplib::Request& req, Reply& fail) {
        // take() returns 0 when the request may go on, and otherwise the seconds to wait. The
        // "any:" prefix keeps this count apart from the ones for accounts and links at the same
        // address.
        if (const int wait = s._limits->take({{"any:" + address(req), s._options.ratePerAddress}})) {
            fail = limited(wait);
            return false;
        }
        return true;
    }

    /// The player of the bearer token, or an answer that ends the request. Charges the address's
    /// limit and the player's, and the player's limit `extra` names ("t:" tickets, "r:" runs).
    bool authenticate(const httplib::Request& req, Player& player, Reply& fail, const char* extra = nullptr) {
        // A missing header reads as an empty string, which leaves an empty token and fails the
        // shape test below.
        const std::string header = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        std::string token = header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : "";
        // The exact shape that randomHex(32) produces. Anything else is refused without a database
        // read.
        const bool wellFormed = token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
                                    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                                });
        if (!wellFormed) {
            // A failed attempt still costs the address its share. If that limit is used up, fail
            // already holds the 429 and the 401 is not written over it.
            if (addressAllowed(req, fail)) {
                fail = error(401, "unauthorized", "send Authorization: Bearer <token>");
            }
            return false;
        }
        // The database knows tokens by their hash only, so the hash is what gets looked up and
        // compared.
        const std::string hash = sha256Hex(token);
        auto tx = s._db->read();
        const Rows rows = tx->query("SELECT player_id, hash FROM tokens WHERE hash = $1", {hash});
        tx->commit();
        // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from
        // both sides. Its running time does not depend on where they differ.
        if (rows.empty() || rows[0].text(1).size() != hash.size() ||
            CRYPTO_memcmp(rows[0].text(1).data(), hash.data(), hash.size()) != 0) {
            if (addressAllowed(req, fail)) {
                fail = error(401, "unauthorized", "the token is not a live one");
            }
            return false;
        }
        player.id = rows[0].text(0);
        player.tokenHash = hash;
        // All counts are passed in one call, so a shared limiter needs a single round trip.
        // Charging the address separately before this point would count the request twice.
        std::vector<RateLimits::Take> takes = {{"any:" + address(req), s._options.ratePerAddress},
                                               {player.id, s._options.ratePerPlayer}};
        if (extra) {
            // The prefix gives tickets and runs a count of their own next to the player's general
            // one, both at rateRuns. Player ids start with "p_", so the keys do not collide.
            takes.push_back({extra + player.id, s._options.rateRuns});
        }
        if (const int wait = s._limits->take(takes)) {
            fail = limited(wait);
            return false;
        }
        return true;
    }

    // --- accounts --------------------------------------------------------------------------------

    std::string tokenAnswer(const std::string& id, const std::string& token) {
        // Shared by createAccount() and link(). This answer is the one place where the client gets
        // the plain token; since only its hash is stored, it cannot be shown again later.
        Json j;
        j.w.StartObject();
        j.str("player_id", id);
        j.str("name", playerName(id));
        j.str("token", token);
        j.w.EndObject();
        return j.str();
    }

    Reply createAccount(const httplib::Request& req) {
        // A second, separate charge on top of the general one that the route has already taken for
        // the address.
        if (const int wait = s._limits->take({{"a:" + address(req), s._options.rateAccounts}})) {
            return limited(wait);
        }
        Body body;
        Reply fail;
        // The body may be empty or {}. Any member is refused, because no field was read before
        // noOthers().
        if (!body.parse(req, maxBody, fail, true) || !body.noOthers(fail)) {
            return fail;
        }
        const std::string id = "p_" + randomHex(16);
        const std::string token = randomHex(32);
        // Player and token are inserted in one transaction, so a failure cannot leave an account
        // that nobody is able to sign in to.
        auto tx = s._db->begin();
        tx->query("INSERT INTO players (id, created_at) VALUES ($1, $2)", {id, s.now()});
        tx->query("INSERT INTO tokens (hash, player_id, created_at) VALUES ($1, $2, $3)", {sha256Hex(token), id, s.now()});
        tx->commit();
        return ok(201, tokenAnswer(id, token));
    }

    // Works in the caller's transaction, so settings() can include its own update before it is
    // committed. Missing rows read as zero.
    std::string meAnswer(Transaction& tx, const std::string& id) {
        const Rows p = tx.query("SELECT star_balance, swipe, runs_accepted FROM players WHERE id = $1", {id});
        // 'all' is the all-time key from periodsOf(); the two spellings have to stay the same.
        const Rows bests =
            tx.query("SELECT level, score, at FROM level_bests WHERE player_id = $1 AND period = 'all' ORDER BY level", {id});
        const Rows total = tx.query("SELECT score FROM totals WHERE player_id = $1 AND period = 'all'", {id});
        Json j;
        j.w.StartObject();
        j.str("player_id", id);
        j.str("name", playerName(id));
        j.num("star_balance", p.empty() ? 0 : p[0].integer(0));
        j.num("swipe", p.empty() ? 0 : p[0].integer(1));
        j.key("best_scores");
        j.w.StartArray();
        for (const Row& r : bests) {
            j.w.StartObject();
            j.num("level", r.integer(0));
            j.num("score", r.integer(1));
            j.num("at", r.integer(2));
            j.w.EndObject();
        }
        j.w.EndArray();
        j.num("total", total.empty() ? 0 : total[0].integer(0));
        j.num("runs_accepted", p.empty() ? 0 : p[0].integer(2));
        j.w.EndObject();
        return j.str();
    }

    Reply me(const Player& player) {
        auto tx = s._db->read();
        std::string answer = meAnswer(*tx, player.id);
        tx->commit();
        return ok(200, answer);
    }

    Reply settings(const httplib::Request& req, const Player& player) {
        Body body;
        Reply fail;
        int64_t swipe = 0;
        // The chain stops at the first check that fails, and that check has filled fail. The other
        // handlers with a body use the same form.
        if (!body.parse(req, maxBody, fail) || !body.integer("swipe", 0, 2, swipe, fail) || !body.noOthers(fail)) {
            return fail;
        }
        auto tx = s._db->begin();
        tx->query("UPDATE players SET swipe = $1 WHERE id = $2", {swipe, player.id});
        std::string answer = meAnswer(*tx, player.id);
        tx->commit();
        return ok(200, answer);
    }

    // Makes a short code with which another device can join this account through link(). It holds
    // 8 symbols of 5 bits each, 40 bits in all, which goes together with the short lifetime and
    // the strict rate on link().
    Reply linkCode(const Player& player) {
        unsigned char raw[8];
        randomBytes(raw, sizeof raw);
        std::string code;
        for (unsigned char c : raw) {
            code.push_back(linkAlphabet[c % 32]); // 256 is a multiple of 32: no bias
        }
        const int64_t expires = s.now() + linkCodeLifetime;
        auto tx = s._db->begin();
        // Removes earlier codes of the player, so asking again makes the previous code useless.
        tx->query("DELETE FROM link_codes WHERE player_id = $1", {player.id});
        tx->query("INSERT INTO link_codes (hash, player_id, expires_at) VALUES ($1, $2, $3)",
                  {sha256Hex(code), player.id, expires});
        tx->commit();
        Json j;
        j.w.StartObject();
        // The dash is for reading only. The hash was taken over the eight symbols without it, and
        // link() strips it again.
        j.str("code", code.substr(0, 4) + "-" + code.substr(4));
        j.num("expires_at", expires);
        j.w.EndObject();
        return ok(201, j.str());
    }

    // Trades a link code for a new token on the account that made the code. Tokens issued earlier
    // stay valid, so both devices remain signed in.
    Reply link(const httplib::Request& req) {
        // Guessing codes is slowed by a count of its own, at the same rate as account creation.
        if (const int wait = s._limits->take({{"l:" + address(req), s._options.rateAccounts}})) {
            return limited(wait);
        }
        Body body;
        Reply fail;
        std::string given;
        if (!body.parse(req, maxBody, fail) || !body.text("code", 32, given, fail) || !body.noOthers(fail)) {
            return fail;
        }
        std::string code;
        // Accepts the code as people type it: "abcd-2345" and "ABCD 2345" both become "ABCD2345",
        // the form that was hashed.
        for (char c : given) {
            if (c == '-' || c == ' ') {
                continue;
            }
            code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
        // Malformed, unknown, expired and used codes get the same answer, so the reply does not
        // tell them apart.
        const Reply bad = error(404, "bad_code", "the link code is unknown, expired or already used");
        if (code.size() != 8 || code.find_first_not_of(linkAlphabet) != std::string::npos) {
            return bad;
        }
        auto tx = s._db->begin();
        // Reading and deleting in one statement makes the code single-use: of two requests that
        // arrive together, only one gets the row back.
        const Rows rows = tx->query("DELETE FROM link_codes WHERE hash = $1 RETURNING player_id, expires_at",
                                    {sha256Hex(code)});
        if (rows.empty() || rows[0].integer(1) < s.now()) {
            tx->commit(); // an expired code is spent all the same
            return bad;
        }
        const std::string id = rows[0].text(0);
        const std::string token = randomHex(32);
        tx->query("INSERT INTO tokens (hash, player_id, created_at) VALUES ($1, $2, $3)", {sha256Hex(token), id, s.now()});
        tx->commit();
        return ok(200, tokenAnswer(id, token));
    }

    // Ends the session of the token that was sent. Other tokens of the same player are left alone.
    Reply signOut(const Player& player) {
        auto tx = s._db->begin();
        tx->query("DELETE FROM tokens WHERE hash = $1", {player.tokenHash});
        tx->commit();
        return ok(204, "");
    }

    // --- runs ------------------------------------------------------------------------------------

    Reply ticket(const httplib::Request& req, const Player& player) {
        // A ticket fixes what a run starts from: seed, level, ship, swipe setting and star
        // balance. submit() compares the replay with these values, and verifyOne() plays it from
        // them.
        Body body;
        Reply fail;
        int64_t level = 0;
        int64_t ship = 0;
        // The upper bounds follow the loaded tables. With no levels loaded the maximum is -1, and
        // every level is refused.
        if (!body.parse(req, maxBody, fail) ||
            !body.integer("level", 0, static_cast<int64_t>(s._levels.size()) - 1, level, fail) ||
            !body.integer("ship", 0, static_cast<int64_t>(gametables::weapons.size()) - 1, ship, fail) ||
            !body.noOthers(fail)) {
            return fail;
        }
        unsigned char raw[4];
        randomBytes(raw, sizeof raw);
        // Each byte is widened to uint32_t before its shift, so the top byte does not end up in a
        // sign bit. The seed lies between 0 and 4294967295 and is held in 64 bits to keep it
        // positive.
        const int64_t seed = static_cast<int64_t>(static_cast<uint32_t>(raw[0]) | (static_cast<uint32_t>(raw[1]) << 8) |
                                                  (static_cast<uint32_t>(raw[2]) << 16) |
                                                  (static_cast<uint32_t>(raw[3]) << 24));
        const std::string id = "t_" + randomHex(16);
        const int64_t issued = s.now();
        const int64_t expires = issued + s._options.ticketLifetime;
        auto tx = s._db->begin();
        const Rows p = tx->query("SELECT swipe, star_balance FROM players WHERE id = $1", {player.id});
        // at() throws if the player row is gone, which ends as a 500 instead of a ticket with
        // made-up values.
        const int64_t swipe = p.at(0).integer(0);
        const int64_t stars = p.at(0).integer(1);
        tx->query("INSERT INTO tickets (id, player_id, seed, level, ship, swipe, star_balance, issued_at, expires_at) "
                  "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                  {id, player.id, seed, level, ship, swipe, stars, issued, expires});
        tx->commit();
        Json j;
        j.w.StartObject();
        j.str("ticket", id);
        j.num("seed", seed);
        j.num("level", level);
        j.num("ship", ship);
        j.num("swipe", swipe);
        j.num("star_balance", stars);
        // Tells the client which build its replay is expected to come from.
        j.str("build", Replay::buildIdentity());
        j.num("issued_at", issued);
        j.num("expires_at", expires);
        j.w.EndObject();
        return ok(201, j.str());
    }

    // Used both for a run just stored and for one still waiting, so clients see one shape for
    // "pending".
    static std::string pendingAnswer(const std::string& runId) {
        Json j;
        j.w.StartObject();
        j.str("run_id", runId);
        j.str("status", "pending");
        j.w.EndObject();
        return j.str();
    }

    static Reply runStatus(const std::string& runId, const Row& row) {
        // row: status, verdict
        if (row.text(0) == "pending" || row.isNull(1)) {
            return ok(200, pendingAnswer(runId));
        }
        // The verdict is the complete JSON text that verifyOne() stored, and it is passed on
        // unchanged. Repeated requests therefore give the same answer byte for byte.
        return ok(200, row.text(1));
    }

    // Checks a run and queues it. The order is: format of the body, decoding the replay, repeat of
    // a known run, state of the ticket, build, header against ticket, level file, length, timing.
    // Only then is the ticket spent and the run stored, in one transaction. The score is only a
    // claim until verifyOne() has replayed the run.
    Reply submit(const httplib::Request& req, const Player& player) {
        Body body;
        Reply fail;
        std::string runId;
        std::string ticketId;
        std::string replayText;
        int64_t claimed = 0;
        // The replay text may have (262144 + 2) / 3 * 4 = 349528 characters, the base64 length of
        // the largest compressed replay.
        if (!body.parse(req, maxRunBody, fail) || !body.text("run_id", 64, runId, fail) ||
            !body.text("ticket", 64, ticketId, fail) || !body.integer("score", 0, INT64_MAX, claimed, fail) ||
            !body.text("replay", (maxCompressedReplay + 2) / 3 * 4, replayText, fail) || !body.noOthers(fail)) {
            return fail;
        }
        // The client chooses this id, and it makes a submission repeatable: sending the same run
        // again finds the stored one. The length and character rules also keep it usable in the
        // path of the run route.
        if (!validId(runId, 8, 64)) {
            return error(400, "bad_request", "\"run_id\" must be 8 to 64 characters of A-Z a-z 0-9 _ -");
        }
        std::vector<uint8_t> compressed;
        if (!base64Decode(replayText, compressed)) {
            return error(400, "bad_request", "\"replay\" is not base64");
        }
        std::vector<uint8_t> bytes;
        switch (inflateCapped(compressed, bytes, maxInflatedReplay)) {
        case Inflate::Ok:
            break;
        case Inflate::Bad:
            return error(422, "bad_replay", "the replay is not a zlib stream");
        case Inflate::TooLarge:
            return error(413, "too_large", "the replay inflates to more than " + std::to_string(maxInflatedReplay) + " bytes");
        }
        Replay replay;
        std::string reason;
        if (!Replay::decode(bytes, replay, reason)) {
            return error(422, "bad_replay", "the replay does not decode: " + reason);
        }
        // Taken over the base64 text as sent, which is also what gets stored, and not over the
        // inflated replay.
        const std::string replayHash = sha256Hex(replayText);

        auto tx = s._db->begin();
        // A run already stored under this id: the same run again answers as the first time did.
        const auto stored = [&]() -> std::optional<Reply> {
            const Rows rows = tx->query("SELECT ticket_id, replay_hash, status, verdict FROM runs WHERE player_id = $1 "
                                        "AND run_id = $2",
                                        {player.id, runId});
            if (rows.empty()) {
                return std::nullopt;
            }
            // The same id with other content is a conflict and not a repeat. Answering with the
            // stored verdict would credit the client with a run it did not send.
            if (rows[0].text(0) != ticketId || rows[0].text(1) != replayHash) {
                return error(409, "run_id_conflict", "run " + runId + " was submitted with another ticket or replay");
            }
            Row status;
            // Puts status and verdict, columns 2 and 3 of the query, into the two-column layout
            // that runStatus() reads.
            status.columns = {rows[0].columns[2], rows[0].columns[3]};
            return runStatus(runId, status);
        };
        // Must come before the ticket checks. A repeated run finds its own ticket used and perhaps
        // expired, and would otherwise get an error instead of its result.
        if (auto again = stored()) {
            tx->commit();
            return *again;
        }
        // The player is part of the condition, so the ticket of another player looks like one that
        // does not exist.
        const Rows t = tx->query("SELECT seed, level, ship, swipe, star_balance, issued_at, expires_at, run_id "
                                 "FROM tickets WHERE id = $1 AND player_id = $2",
                                 {ticketId, player.id});
        if (t.empty()) {
            return error(404, "unknown_ticket", "no ticket " + ticketId.substr(0, 64) + " for this player");
        }
        const Row& k = t[0];
        // A ticket carries one run. A null run_id means it is still free.
        if (!k.isNull(7)) {
            return error(409, "ticket_used", "ticket " + ticketId + " already carries run " + k.text(7));
        }
        const int64_t now = s.now();
        if (now > k.integer(6)) {
            return error(410, "ticket_expired", "ticket " + ticketId + " expired");
        }
        // Replays are only comparable between builds known to play alike. The version is tested
        // first because format version 1 has no build to look up.
        if (replay.version < 2 || !s._builds.count(replay.build)) {
            return error(422, "unknown_build", replay.version < 2 ? "the replay is of format version 1 and names no build"
                                                                  : "runs of build " + replay.build + " are not verified here");
        }
        // Each entry says whether that header value differs from the ticket. The seed is widened
        // first, so a 32-bit value above the signed range compares equal to the stored 64-bit one.
        const std::pair<const char*, bool> fields[] = {
            {"seed", static_cast<int64_t>(replay.seed) != k.integer(0)},
            {"level", replay.level != k.integer(1)},
            {"ship", replay.ship != k.integer(2)},
            {"swipe", replay.swipe != k.integer(3)},
            {"star balance", replay.starBalance != k.integer(4)},
        };
        for (const auto& [name, differs] : fields) {
            // The first difference in the order of the table is the one reported.
            if (differs) {
                return error(422, "header_mismatch", std::string("the replay's ") + name + " is not the ticket's");
            }
        }
        if (replay.assetFingerprint != s._levelFingerprint) {
            return error(422, "level_file_mismatch", "the replay was made on another level file");
        }
        // By now the replay's level equals the ticket's, which ticket() kept inside the level
        // table.
        const int64_t maxSteps = s._levels.at(static_cast<std::size_t>(replay.level)).maxSteps;
        if (replay.steps > static_cast<uint64_t>(maxSteps)) {
            return error(422, "too_long", "the run lasts " + std::to_string(replay.steps) + " steps, level " +
                                              std::to_string(replay.level) + " allows " + std::to_string(maxSteps));
        }
        // Rounds up to whole seconds at 60 steps each: 60 steps are 1 s and 61 steps are 2 s.
        const int64_t gameSeconds = static_cast<int64_t>((replay.steps + 59) / 60);
        // A run is played in real time after its ticket was issued, so it cannot arrive sooner
        // than it lasts. A replay of 3600 steps has to come at least 60 s after issued_at.
        if (now - k.integer(5) < gameSeconds) {
            return error(422, "too_early", "a run of " + std::to_string(gameSeconds) + " s arrived " +
                                               std::to_string(now - k.integer(5)) + " s after its ticket");
        }
        // The check above and this write are two steps, so the condition is repeated here. When
        // two requests use one ticket at once, the database lets only one of them change the row.
        const Rows spent = tx->query("UPDATE tickets SET run_id = $1 WHERE id = $2 AND run_id IS NULL RETURNING id",
                                     {runId, ticketId});
        if (spent.empty()) {
            // Another request took the ticket meanwhile: the same run sent twice at once is the
            // same run, anything else a second use.
            auto raced = stored();
            // A 409 from stored() means the same run id with other content. It is replaced by the
            // ticket error, since the ticket is what the two requests competed for.
            return raced && raced->status != 409 ? *raced
                                                 : error(409, "ticket_used", "ticket " + ticketId + " already carries a run");
        }
        tx->query("INSERT INTO runs (player_id, run_id, ticket_id, replay, replay_hash, claimed_score, steps, status, "
                  "submitted_at) VALUES ($1, $2, $3, $4, $5, $6, $7, 'pending', $8)",
                  {player.id, runId, ticketId, replayText, replayHash, claimed, static_cast<int64_t>(replay.steps), now});
        // The commit has to precede the wake-up, or a verifier could look before the run is
        // visible and go back to waiting.
        tx->commit();
        // One run needs one thread. If no thread is waiting at this moment nothing is lost,
        // because idle verifiers also look again every 500 ms.
        s._wake.notify_one();
        return ok(202, pendingAnswer(runId));
    }

    // Lets a client poll for the verdict. The player is part of the key, so run ids of other
    // players are answered as not found.
    Reply run(const Player& player, const std::string& runId) {
        auto tx = s._db->read();
        const Rows rows = tx->query("SELECT status, verdict FROM runs WHERE player_id = $1 AND run_id = $2",
                                    {player.id, runId});
        tx->commit();
        if (rows.empty()) {
            return error(404, "not_found", "no run " + runId + " of this player");
        }
        return runStatus(runId, rows[0]);
    }

    // --- leaderboards ----------------------------------------------------------------------------

    Reply leaderboard(const httplib::Request& req, const std::string& board) {
        std::optional<Player> player;
        Reply fail;
        // A token is optional here, which is why the route does no check of its own and the limits
        // are charged in this method. A token that is sent must be valid, though; a bad one is not
        // treated as an anonymous request.
        if (req.has_header("Authorization")) {
            Player p;
            if (!authenticate(req, p, fail)) {
                return fail;
            }
            player = p;
        } else if (!addressAllowed(req, fail)) {
            return fail;
        }
        const std::string period = req.has_param("period") ? req.get_param_value("period") : "all";
        auto number = [&](const char* name, int64_t def, int64_t max, int64_t& out) {
            if (!req.has_param(name)) {
                out = def;
                return true;
            }
            const std::string v = req.get_param_value(name);
            // Takes digits only, at most four of them, so std::stoll cannot overflow. Values above
            // the caller's maximum are refused by the final comparison and not clipped to it.
            if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            out = std::stoll(v);
            return out <= max;
        };
        int64_t top = 0;
        int64_t around = 0;
        if (!number("top", 10, 100, top)) {
            return error(400, "bad_request", "\"top\" must be a whole number from 0 to 100");
        }
        if (!number("around", 0, 25, around)) {
            return error(400, "bad_request", "\"around\" must be a whole number from 0 to 25");
        }
        const int64_t now = s.now();
        const auto periods = periodsOf(now);
        std::string key;
        int64_t start = 0;
        // start stays 0 for the all-time board; for the other two it is the moment the shown
        // period began.
        if (period == "all") {
            key = periods[0];
        } else if (period == "week") {
            key = periods[1];
            start = weekStart(now);
        } else if (period == "day") {
            key = periods[2];
            start = dayStart(now);
        } else {
            return error(400, "bad_request", "\"period\" must be all, week or day");
        }
        std::string indexKey;
        BoardLoader load;
        // The index keys built below must match the ones verifyOne() raises, such as "total:all"
        // or "level3:w345600". A different spelling would split one board into two.
        if (board == totalBoard) {
            indexKey = "total:" + key;
            // Reads one whole board from the database for the rank index. The key is captured by
            // value, so the loader does not depend on the locals of this call.
            load = [this, key] {
                auto tx = s._db->read();
                const Rows rows = tx->query("SELECT player_id, score, at FROM totals WHERE period = $1", {key});
                tx->commit();
                std::vector<RankEntry> out;
                for (const Row& r : rows) {
                    out.push_back({r.text(0), r.integer(1), r.integer(2)});
                }
                return out;
            };
        } else {
            int level = -1;
            // "level_" has 6 characters, so a size of 7 to 9 leaves one to three digits, few
            // enough for std::stoi. "level_12" gives 12; other names leave level at -1 and end in
            // the 404 below.
            if (board.rfind("level_", 0) == 0 && board.size() > 6 && board.size() < 10 &&
                board.find_first_not_of("0123456789", 6) == std::string::npos) {
                level = std::stoi(board.substr(6));
            }
            if (level < 0 || level >= static_cast<int>(s._levels.size())) {
                return error(404, "not_found", "no board " + board.substr(0, 40));
            }
            indexKey = "level" + std::to_string(level) + ":" + key;
            load = [this, key, level] {
                auto tx = s._db->read();
                const Rows rows = tx->query("SELECT player_id, score, at FROM level_bests WHERE level = $1 AND period = $2",
                                            {int64_t{level}, key});
                tx->commit();
                std::vector<RankEntry> out;
                for (const Row& r : rows) {
                    out.push_back({r.text(0), r.integer(1), r.integer(2)});
                }
                return out;
            };
        }
        // An empty player id stands for an anonymous request.
        const BoardView view = s._ranks->view(indexKey, top, player ? player->id : std::string(), around, load);
        // Writes a run of neighbouring entries, counting the rank up by one per entry from
        // firstRank.
        const auto entries = [](Json& j, const std::vector<RankEntry>& list, int64_t firstRank) {
            j.w.StartArray();
            int64_t rank = firstRank;
            for (const RankEntry& e : list) {
                j.w.StartObject();
                j.num("rank", rank++);
                j.str("player_id", e.player);
                j.str("name", playerName(e.player));
                j.num("score", e.score);
                j.w.EndObject();
            }
            j.w.EndArray();
        };
        const auto& mine = view.mine;
        Json j;
        j.w.StartObject();
        j.str("board", board);
        j.str("period", period);
        j.num("period_start", start);
        j.num("players", view.players);
        j.key("top");
        entries(j, view.top, 1);
        j.key("around");
        // The index counts positions from 0 while ranks are shown from 1, hence the + 1 here and
        // for the player's own rank.
        entries(j, view.around, view.aroundFirst + 1);
        j.key("me");
        if (mine) {
            j.w.StartObject();
            j.num("rank", mine->first + 1);
            j.num("score", mine->second.score);
            j.w.EndObject();
        } else {
            // The member is written as null for an anonymous request or a player without a score,
            // so it is present in each answer.
            j.w.Null();
        }
        j.w.EndObject();
        return ok(200, j.str());
    }

    // --- achievements ----------------------------------------------------------------------------

    Reply achievements(const Player& player) {
        auto tx = s._db->read();
        const Rows rows = tx->query("SELECT id, unlocked_at, source FROM achievements WHERE player_id = $1", {player.id});
        tx->commit();
        // Lists every id the service knows, locked ones included. Ids from the options come after
        // the game's own, and one that is in both lists appears once.
        std::vector<std::string> ids = gameAchievements();
        for (const auto& e : s._options.explicitAchievements) {
            if (std::find(ids.begin(), ids.end(), e) == ids.end()) {
                ids.push_back(e);
            }
        }
        Json j;
        j.w.StartObject();
        j.key("achievements");
        j.w.StartArray();
        for (const auto& id : ids) {
            j.w.StartObject();
            j.str("id", id);
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.text(0) == id; });
            j.boolean("unlocked", it != rows.end());
            if (it != rows.end()) {
                j.num("unlocked_at", it->integer(1));
                j.str("source", it->text(2));
            }
            j.w.EndObject();
        }
        j.w.EndArray();
        j.w.EndObject();
        return ok(200, j.str());
    }

    // Unlocks an achievement on the client's word, which works only for ids the options name for
    // it. Ids that only a replay can prove are refused with 403.
    Reply unlock(const Player& player, const std::string& id) {
        const auto& explicitIds = s._options.explicitAchievements;
        if (std::find(explicitIds.begin(), explicitIds.end(), id) == explicitIds.end()) {
            const auto game = gameAchievements();
            if (std::find(game.begin(), game.end(), id) != game.end()) {
                return error(403, "not_allowed", id + " is unlocked by verified runs only");
            }
            return error(404, "not_found", "no achievement " + id.substr(0, 64));
        }
        auto tx = s._db->begin();
        // An achievement that is already there is left as it is, with its first unlock time and
        // source. The statement then returns no row and "newly" is false, so repeating the request
        // changes nothing.
        const Rows added = tx->query("INSERT INTO achievements (player_id, id, unlocked_at, source) VALUES ($1, $2, $3, "
                                     "'explicit') ON CONFLICT DO NOTHING RETURNING id",
                                     {player.id, id, s.now()});
        tx->commit();
        Json j;
        j.w.StartObject();
        j.str("id", id);
        j.boolean("unlocked", true);
        j.boolean("newly", !added.empty());
        j.w.EndObject();
        return ok(200, j.str());
    }

    // --- saved games -----------------------------------------------------------------------------

    static std::string saveObject(const std::string& name, const Row& r, bool withData) {
        // r: version, data, updated_at
        Json j;
        j.w.StartObject();
        j.str("name", name);
        j.num("version", r.integer(0));
        // writeSave() leaves the data out, since the client has just sent it. Reads and conflict
        // answers include it.
        if (withData) {
            j.str("data", r.text(1));
        }
        j.num("updated_at", r.integer(2));
        j.w.EndObject();
        return j.str();
    }

    // The version in double quotes, as HTTP wants an entity tag: version 7 becomes "7" with the
    // quotes. writeSave() parses this form back from If-Match.
    static std::string etag(int64_t version) { return "\"" + std::to_string(version) + "\""; }

    // Returns the newest version, or the one named by ?version=. The ETag carries the version that
    // a later write has to name.
    Reply readSave(const httplib::Request& req, const Player& player, const std::string& name) {
        auto tx = s._db->read();
        Rows rows;
        if (req.has_param("version")) {
            const std::string v = req.get_param_value("version");
            // Fifteen digits always fit into 64 bits, so std::stoll below cannot overflow.
            if (v.empty() || v.size() > 15 || v.find_first_not_of("0123456789") != std::string::npos) {
                return error(400, "bad_request", "\"version\" must be a whole number");
            }
            rows = tx->query("SELECT version, data, updated_at FROM saves WHERE player_id = $1 AND name = $2 AND "
                             "version = $3",
                             {player.id, name, std::stoll(v)});
        } else {
            // Each write adds a row with the next version, so the highest number is the current
            // save and earlier ones can be read by number.
            rows = tx->query("SELECT version, data, updated_at FROM saves WHERE player_id = $1 AND name = $2 "
                             "ORDER BY version DESC LIMIT 1",
                             {player.id, name});
        }
        tx->commit();
        if (rows.empty()) {
            return error(404, "not_found", "no saved game " + name);
        }
        Reply r = ok(200, saveObject(name, rows[0], true));
        r.headers.emplace_back("ETag", etag(rows[0].integer(0)));
        return r;
    }

    // Stores a new version only if the client names the one it started from, so a device with an
    // old copy cannot silently replace a newer save. If-Match names that version, and
    // If-None-Match: * asks for a first save. When both are sent, the second one decides.
    Reply writeSave(const httplib::Request& req, const Player& player, const std::string& name) {
        Body body;
        Reply fail;
        std::string data;
        if (!body.parse(req, maxBody, fail) || !body.text("data", (maxSaveBytes + 2) / 3 * 4, data, fail) ||
            !body.noOthers(fail)) {
            return fail;
        }
        std::vector<uint8_t> bytes;
        if (!base64Decode(data, bytes)) {
            return error(400, "bad_request", "\"data\" is not base64");
        }
        // The size is checked again after decoding because base64 works in groups of three bytes:
        // 87384 characters can hold 65538 bytes, two more than the cap.
        if (bytes.size() > maxSaveBytes || !Config::isValidProgress(bytes.data(), bytes.size())) {
            return error(422, "bad_save", "the saved game is not a valid progress image");
        }
        const std::string ifMatch = req.get_header_value("If-Match");
        const bool createOnly = req.get_header_value("If-None-Match") == "*";
        int64_t expected = -1;
        if (!ifMatch.empty()) {
            std::string v = ifMatch;
            // A weak tag counts like a strong one, because only the version number inside is
            // compared.
            if (v.rfind("W/", 0) == 0) {
                v = v.substr(2);
            }
            // For "7" in quotes the size is 3, and the first character after the opening quote
            // that is no digit is the closing quote at index 2. At most 17 characters leave 15
            // digits, which fit into 64 bits.
            if (v.size() < 3 || v.front() != '"' || v.back() != '"' || v.size() > 17 ||
                v.find_first_not_of("0123456789", 1) != v.size() - 1) {
                return error(400, "bad_request", "If-Match must name a version as \"N\"");
            }
            expected = std::stoll(v.substr(1, v.size() - 2));
        } else if (!createOnly) {
            // A write without either header is refused, because there would be no way to tell
            // whether it overwrites something the client has not seen.
            return error(428, "precondition_required", "send If-Match: \"N\", or If-None-Match: * for a first save");
        }
        auto tx = s._db->begin();
        auto current = [&] {
            return tx->query("SELECT version, data, updated_at FROM saves WHERE player_id = $1 AND name = $2 "
                             "ORDER BY version DESC LIMIT 1",
                             {player.id, name});
        };
        Rows cur = current();
        // No save counts as version 0, so the first one gets version 1.
        const int64_t have = cur.empty() ? 0 : cur[0].integer(0);
        // Answers with the current copy included, so the client can merge and write again without
        // another read. It reads c[0] and must not be called with empty rows.
        auto conflict = [&](const Rows& c) {
            Json j;
            j.w.StartObject();
            j.str("error", "version_conflict");
            j.str("message", createOnly ? "a cloud copy exists (version " + std::to_string(c[0].integer(0)) + ")"
                                        : "the cloud copy is version " + std::to_string(c[0].integer(0)) +
                                              ", the write named " + std::to_string(expected));
            j.key("current");
            const std::string object = saveObject(name, c[0], true);
            // The object is already JSON text. Writing it as a string would put it in quotes and
            // escape it.
            j.w.RawValue(object.c_str(), object.size(), rapidjson::kObjectType);
            j.w.EndObject();
            Reply r{409, j.str(), {}};
            r.headers.emplace_back("ETag", etag(c[0].integer(0)));
            return r;
        };
        if ((createOnly && have != 0) || (!createOnly && expected != have)) {
            // The client named a version but nothing is stored, so there is no current copy to
            // send along.
            if (cur.empty()) {
                return error(409, "version_conflict", "there is no cloud copy; write with If-None-Match: *");
            }
            return conflict(cur);
        }
        const int64_t now = s.now();
        // The version was read earlier in the transaction, and another writer may have stored have
        // + 1 since then. In that case the insert adds no row, and the writer is told about the
        // conflict instead of replacing that save.
        const Rows added = tx->query("INSERT INTO saves (player_id, name, version, data, updated_at) VALUES ($1, $2, $3, "
                                     "$4, $5) ON CONFLICT DO NOTHING RETURNING version",
                                     {player.id, name, have + 1, data, now});
        if (added.empty()) {
            // Another write took this version first.
            cur = current();
            return conflict(cur);
        }
        tx->commit();
        Row row;
        // Laid out as version, data, updated_at, the order saveObject() reads. The data stays
        // empty because it is not written out.
        row.columns = {std::to_string(have + 1), std::string(), std::to_string(now)};
        Reply r = ok(200, saveObject(name, row, false));
        r.headers.emplace_back("ETag", etag(have + 1));
        return r;
    }

    Reply info() {
        Json j;
        j.w.StartObject();
        j.str("service", "pyrelith-server");
        j.key("builds");
        j.w.StartArray();
        for (const auto& b : s._builds) {
            j.w.String(b.c_str());
        }
        j.w.EndArray();
        j.num("levels", static_cast<int64_t>(s._levels.size()));
        j.w.EndObject();
        return ok(200, j.str());
    }

    Reply testClock(const httplib::Request& req) {
        Body body;
        Reply fail;
        int64_t advance = 0;
        // Up to 400 days in either direction, in seconds.
        if (!body.parse(req, maxBody, fail) || !body.integer("advance", -86400 * 400, 86400 * 400, advance, fail) ||
            !body.noOthers(fail)) {
            return fail;
        }
        // Steps add up: advancing twice by 60 moves the clock by 120 in total. The change applies
        // to the whole service, verifiers included.
        s._clockOffset += advance;
        Json j;
        j.w.StartObject();
        j.num("now", s.now());
        j.w.EndObject();
        return ok(200, j.str());
    }
};

// Registers the routes. Three wrappers build them: serve() turns exceptions into answers and sends
// the result, route() adds the per-address limit, and authed() adds the token check. authed() only
// returns a Reply, so it has to be placed inside serve(). The service must outlive the server it
// is installed on.
void Service::install(httplib::Server& http) {
    // Shared because the route closures stay with the server long after this function has
    // returned. Those made by route() and authed() each hold a reference, which also keeps h below
    // valid.
    auto handlers = std::make_shared<Handlers>(*this);
    auto send = [](httplib::Response& res, const Reply& r) {
        res.status = r.status;
        for (const auto& [k, v] : r.headers) {
            res.set_header(k, v);
        }
        if (r.status == 503) {
            res.set_header("Retry-After", "1");
        }
        // A 204 has no body, so no content type is set for it either.
        if (!r.body.empty()) {
            res.set_content(r.body, "application/json");
        }
    };
    // Each route's handler; the store's failures are 503.
    auto serve = [send](auto&& fn) {
        return [send, fn](const httplib::Request& req, httplib::Response& res) {
            Reply r;
            try {
                r = fn(req);
            } catch (const DbUnavailable& e) {
                std::cerr << "pyrelith-server: store unavailable: " << e.what() << "\n";
                r = error(503, "unavailable", "the store is unavailable; try again");
            } catch (const RankUnavailable& e) {
                std::cerr << "pyrelith-server: rank index unavailable: " << e.what() << "\n";
                r = error(503, "unavailable", "the rank index is unavailable; try again");
            } catch (const std::exception& e) {
                std::cerr << "pyrelith-server: internal error: " << e.what() << "\n";
                r = error(500, "internal", "internal error");
            }
            send(res, r);
        };
    };
    // A route without a token: the per-address limit, then its handler.
    auto route = [handlers, serve](auto&& fn) {
        return serve([handlers, fn](const httplib::Request& req) {
            Reply fail;
            if (!handlers->addressAllowed(req, fail)) {
                return fail;
            }
            return fn(req);
        });
    };
    // A route with a token: authenticate() charges the address and the player at once.
    // `extra`: the player's limit of tickets or runs, charged in the same round trip.
    auto authed = [handlers](auto&& fn, const char* extra = nullptr) {
        // Passes the player found by the check on to the handler, so a handler with a Player
        // argument runs only for a valid token.
        return [handlers, fn, extra](const httplib::Request& req) {
            Handlers::Player p;
            Reply fail;
            if (!handlers->authenticate(req, p, fail, extra)) {
                return fail;
            }
            return fn(req, p);
        };
    };
    auto& h = *handlers;
    http.Post("/api/v1/accounts", route([&h](const httplib::Request& req) { return h.createAccount(req); }));
    http.Get("/api/v1/me", serve(authed([&h](const httplib::Request&, const Handlers::Player& p) { return h.me(p); })));
    http.Put("/api/v1/me/settings",
             serve(authed([&h](const httplib::Request& req, const Handlers::Player& p) { return h.settings(req, p); })));
    http.Post("/api/v1/link-codes",
              serve(authed([&h](const httplib::Request&, const Handlers::Player& p) { return h.linkCode(p); })));
    http.Post("/api/v1/link", route([&h](const httplib::Request& req) { return h.link(req); }));
    http.Post("/api/v1/sign-out",
              serve(authed([&h](const httplib::Request&, const Handlers::Player& p) { return h.signOut(p); })));
    http.Post("/api/v1/tickets",
              serve(authed([&h](const httplib::Request& req, const Handlers::Player& p) { return h.ticket(req, p); },
                           "t:")));
    http.Post("/api/v1/runs",
              serve(authed([&h](const httplib::Request& req, const Handlers::Player& p) { return h.submit(req, p); },
                           "r:")));
    // The group in the pattern arrives as matches[1]. Since the pattern limits length and
    // characters, handlers get no empty or oversized names.
    http.Get(R"(/api/v1/runs/([A-Za-z0-9_-]{1,64}))",
             serve(authed([&h](const httplib::Request& req, const Handlers::Player& p) { return h.run(p, req.matches[1]); })));
    // Without authed(), because the token is optional on leaderboards and the handler charges the
    // limits itself.
    http.Get(R"(/api/v1/leaderboards/([A-Za-z0-9_]{1,64}))",
             serve([&h](const httplib::Request& req) { return h.leaderboard(req, req.matches[1]); }));
    http.Get("/api/v1/achievements",
             serve(authed([&h](const httplib::Request&, const Handlers::Player& p) { return h.achievements(p); })));
    http.Post(R"(/api/v1/achievements/([A-Za-z0-9_]{1,64}))",
              serve(authed([&h](const httplib::Request& req, const Handlers::Player& p) { return h.unlock(p, req.matches[1]); })));
    http.Get(R"(/api/v1/saves/([A-Za-z0-9_]{1,32}))",
             serve(authed([&h](const httplib::Request& req, const Handlers::Player& p) {
                 return h.readSave(req, p, req.matches[1]);
             })));
    http.Put(R"(/api/v1/saves/([A-Za-z0-9_]{1,32}))",
             serve(authed([&h](const httplib::Request& req, const Handlers::Player& p) {
                 return h.writeSave(req, p, req.matches[1]);
             })));
    http.Get("/api/v1/info", route([&h](const httplib::Request&) { return h.info(); }));
    // The route exists only when the option is set; otherwise its path falls through to the 404
    // below.
    if (_options.testClock) {
        http.Post("/api/v1/test/clock", route([&h](const httplib::Request& req) { return h.testClock(req); }));
    }
    // Anything else: 405 for a known path with another method, 404 otherwise.
    static const std::regex known(R"(/api/v1/(accounts|me|me/settings|link-codes|link|sign-out|tickets|runs|)"
                                  R"(runs/[A-Za-z0-9_-]{1,64}|leaderboards/[A-Za-z0-9_]{1,64}|achievements|)"
                                  R"(achievements/[A-Za-z0-9_]{1,64}|saves/[A-Za-z0-9_]{1,32}|info))");
    auto fallback = [send](const httplib::Request& req, httplib::Response& res) {
        // The pattern repeats the paths registered above, so a new route has to be added there as
        // well, or a wrong method on it is answered with 404.
        if (std::regex_match(req.path, known)) {
            send(res, error(405, "method_not_allowed", req.method + " is not taken on " + req.path));
        } else {
            send(res, error(404, "not_found", "no route " + req.path.substr(0, 80)));
        }
    };
    // Registered last because the server takes the first pattern that matches; placed earlier,
    // these would swallow the real routes.
    http.Get(".*", fallback);
    http.Post(".*", fallback);
    http.Put(".*", fallback);
    http.Delete(".*", fallback);
    http.Patch(".*", fallback);
    http.set_error_handler([send](const httplib::Request&, httplib::Response& res) {
        // Called for error statuses in general. An answer that already has a body came from a
        // handler or the fallback and must stay as it is; only errors raised by the HTTP library
        // itself get a JSON body here.
        if (!res.body.empty()) {
            return;
        }
        if (res.status == 413) {
            send(res, error(413, "too_large", "the body is over its cap"));
        } else if (res.status == 400) {
            send(res, error(400, "bad_request", "a malformed request"));
        } else {
            send(res, error(res.status, "not_found", "no such route"));
        }
    });
}

// --- verification --------------------------------------------------------------------------------

void Service::startVerifiers() {
    for (int i = 0; i < _options.verifiers; ++i) {
        _verifiers.emplace_back([this, i] { verifierLoop(i); });
    }
}

// Sets the flag before waking the threads, so each one sees it when it next tests its loop. A
// thread in the middle of a run finishes that run first, and the join waits for it. Clearing the
// list makes a second call, such as the one from the destructor, do nothing.
void Service::stopVerifiers() {
    _stopping = true;
    _wake.notify_all();
    for (auto& t : _verifiers) {
        t.join();
    }
    _verifiers.clear();
}

void Service::verifierLoop(int) {
    while (!_stopping) {
        bool worked = false;
        try {
            // An exception leaves worked false, so a database that is down is tried again after
            // the pause and not in a tight loop.
            worked = verifyOne();
        } catch (const std::exception& e) {
            std::cerr << "pyrelith-server: verifier: " << e.what() << "\n";
        }
        // Pauses only when nothing was found, so a backlog is worked off without gaps. The timeout
        // finds runs stored by other nodes, which cannot signal this one, and claims that have
        // gone stale.
        if (!worked) {
            std::unique_lock lock(_wakeMutex);
            _wake.wait_for(lock, std::chrono::milliseconds(500));
        }
    }
}

// Settles one pending run in four stages: claim it, load it, replay it, and book the result.
// Returns false only when no run was waiting, which tells the loop to pause. No transaction is
// open during the replay, so a slow run does not hold locks.
bool Service::verifyOne() {
    const int64_t now = this->now();
    // A claim older than a verification can last belongs to a node that stopped: take it over.
    const int64_t stale = now - _options.limits.wallSeconds - 30;
    std::string player;
    std::string runId;
    {
        auto tx = _db->begin();
        // Oldest submission first, so a steady flow of new runs does not hold back earlier ones.
        const Rows next = tx->query("SELECT player_id, run_id FROM runs WHERE status = 'pending' AND "
                                    "(claimed_at IS NULL OR claimed_at < $1) ORDER BY submitted_at LIMIT 1",
                                    {stale});
        if (next.empty()) {
            tx->commit();
            return false;
        }
        // Two verifiers can select the same row, so the update repeats the conditions and only one
        // of them gets a row back.
        const Rows claimed = tx->query("UPDATE runs SET claimed_by = $1, claimed_at = $2 WHERE player_id = $3 AND "
                                       "run_id = $4 AND status = 'pending' AND (claimed_at IS NULL OR claimed_at < $5) "
                                       "RETURNING run_id",
                                       {_options.node, now, next[0].text(0), next[0].text(1), stale});
        tx->commit();
        if (claimed.empty()) {
            return true; // another verifier took it: look again at once
        }
        player = next[0].text(0);
        runId = next[0].text(1);
    }
    Rows run;
    {
        auto tx = _db->begin();
        run = tx->query("SELECT r.replay, r.claimed_score, r.submitted_at, t.seed, t.level, t.ship, t.swipe, "
                        "t.star_balance FROM runs r JOIN tickets t ON t.id = r.ticket_id WHERE r.player_id = $1 AND "
                        "r.run_id = $2",
                        {player, runId});
        tx->commit();
    }
    const Row& r = run.at(0);
    const int64_t claimedScore = r.integer(1);
    const int64_t submittedAt = r.integer(2);
    const int level = static_cast<int>(r.integer(4));
    const int ship = static_cast<int>(r.integer(5));

    std::string refusal;
    std::string message;
    VerifiedRun verified;
    {
        std::vector<uint8_t> compressed;
        std::vector<uint8_t> bytes;
        Replay replay;
        std::string reason;
        // The text is decoded again from the database, because submit() stores what was sent and
        // not the decoded form.
        if (!base64Decode(r.text(0), compressed) || inflateCapped(compressed, bytes, maxInflatedReplay) != Inflate::Ok ||
            !Replay::decode(bytes, replay, reason)) {
            refusal = "replay_failed";
            message = "the stored replay does not decode: " + reason;
        } else {
            // The run starts from the ticket's values, whatever the file says.
            replay.seed = static_cast<uint32_t>(r.integer(3));
            replay.level = level;
            replay.ship = ship;
            replay.swipe = static_cast<int32_t>(r.integer(6));
            replay.starBalance = static_cast<int32_t>(r.integer(7));
            // The replay is encoded anew because it now holds the ticket's values. Level, score,
            // stars and achievements below come from this result and not from what the client
            // reported.
            verified = replayInChild(_options.game, _options.assets, replay.encode(), _options.limits);
            switch (verified.outcome) {
            case VerifiedRun::Outcome::Finished:
                if (verified.level != level) {
                    refusal = "replay_failed";
                    message = "the replay played level " + std::to_string(verified.level);
                } else if (verified.finalScore != claimedScore) {
                    refusal = "score_mismatch";
                    message = "the replay scores " + std::to_string(verified.finalScore) + ", the run claimed " +
                              std::to_string(claimedScore);
                }
                break;
            case VerifiedRun::Outcome::NotFinished:
                refusal = "not_finished";
                message = verified.message;
                break;
            case VerifiedRun::Outcome::Limits:
                refusal = "verifier_limits";
                message = verified.message;
                break;
            case VerifiedRun::Outcome::Failed:
                refusal = "replay_failed";
                message = verified.message;
                break;
            }
        }
    }

    // Board entries to raise once the transaction is committed. Raising them earlier could show
    // scores that the database then drops.
    std::vector<std::pair<std::string, RankEntry>> raised;
    {
        auto tx = _db->begin();
        Json j;
        j.w.StartObject();
        j.str("run_id", runId);
        // An empty refusal means the run is accepted. A refusal stores only its verdict, so bests,
        // stars and achievements stay untouched.
        if (!refusal.empty()) {
            j.str("status", "refused");
            j.str("reason", refusal);
            j.str("message", message);
            j.w.EndObject();
            const Rows done = tx->query("UPDATE runs SET status = 'refused', verdict = $1 WHERE player_id = $2 AND "
                                        "run_id = $3 AND status = 'pending' RETURNING run_id",
                                        {j.str(), player, runId});
            tx->commit();
            return true;
        }
        const int64_t score = verified.finalScore;
        // Uses the time of submission, so a run sent just before midnight counts for that day even
        // if it is verified after it.
        const auto periods = periodsOf(submittedAt);
        bool levelBest[3] = {};
        bool totalBest[3] = {};
        int64_t totals[3] = {};
        // Handles all time, week and day independently: a run can be the best of the day without
        // being the best ever. Index 0 is all time.
        for (int p = 0; p < 3; ++p) {
            const Rows old = tx->query("SELECT score FROM level_bests WHERE player_id = $1 AND level = $2 AND period = $3",
                                       {player, int64_t{level}, periods[p]});
            // -1 stands for no earlier score, so that a first score of 0 still counts as higher.
            const int64_t before = old.empty() ? -1 : old[0].integer(0);
            const Rows total = tx->query("SELECT score FROM totals WHERE player_id = $1 AND period = $2", {player, periods[p]});
            totals[p] = total.empty() ? 0 : total[0].integer(0);
            if (score > before) {
                levelBest[p] = true;
                tx->query("INSERT INTO level_bests (player_id, level, period, score, at) VALUES ($1, $2, $3, $4, $5) "
                          "ON CONFLICT (player_id, level, period) DO UPDATE SET score = excluded.score, at = excluded.at",
                          {player, int64_t{level}, periods[p], score, submittedAt});
                // A total is the sum of the best scores per level, so only the improvement is
                // added. With an old best of 300, a score of 500 and a total of 1000, the gain is
                // 200 and the total becomes 1200. The max() keeps the -1 for "none" from adding a
                // point.
                const int64_t gain = score - std::max<int64_t>(0, before);
                // A first score of 0 still puts the player on the board.
                totalBest[p] = gain > 0 || total.empty();
                totals[p] += gain;
                tx->query("INSERT INTO totals (player_id, period, score, at) VALUES ($1, $2, $3, $4) "
                          "ON CONFLICT (player_id, period) DO UPDATE SET score = excluded.score, at = excluded.at",
                          {player, periods[p], totals[p], submittedAt});
                raised.push_back({"level" + std::to_string(level) + ":" + periods[p], {player, score, submittedAt}});
                raised.push_back({"total:" + periods[p], {player, totals[p], submittedAt}});
            }
        }
        const Rows p = tx->query("SELECT star_balance FROM players WHERE id = $1", {player});
        // The balance is a 16-bit count in the progress file: it wraps as the game's does.
        const int64_t spent = verified.continued ? 20 : 0;
        // Example: 32760 stars plus 10 is 32770, which as a signed 16-bit number is -32766. A
        // continued run has 20 taken off before the wrap.
        const int64_t balance = static_cast<int16_t>(static_cast<uint16_t>(p.at(0).integer(0) + verified.stars - spent));
        tx->query("UPDATE players SET star_balance = $1, runs_accepted = runs_accepted + 1 WHERE id = $2", {balance, player});
        std::vector<std::string> unlocks;
        const auto known = gameAchievements();
        std::vector<std::string> earned = verified.achievements;
        // Only the all-time total counts, and only when this run raised it.
        if (totalBest[0] && totals[0] >= beatTheScoreTotal) {
            earned.emplace_back(beatTheScore);
        }
        for (const auto& a : earned) {
            // Ids the replay reports that are not among the game's own are skipped, so they are
            // not stored.
            if (std::find(known.begin(), known.end(), a) == known.end()) {
                continue;
            }
            const Rows added = tx->query("INSERT INTO achievements (player_id, id, unlocked_at, source) VALUES ($1, $2, "
                                         "$3, 'run') ON CONFLICT DO NOTHING RETURNING id",
                                         {player, a, this->now()});
            // Only achievements new to the player go into the verdict; ones already held return no
            // row.
            if (!added.empty()) {
                unlocks.push_back(a);
            }
        }
        j.str("status", "accepted");
        j.num("level", level);
        j.num("ship", ship);
        j.num("score", score);
        const auto periodFlags = [&j](const char* name, const bool (&flags)[3]) {
            j.key(name);
            j.w.StartObject();
            j.boolean("ever", flags[0]);
            j.boolean("week", flags[1]);
            j.boolean("day", flags[2]);
            j.w.EndObject();
        };
        periodFlags("level_best", levelBest);
        j.str("leaderboard", totalBoard);
        j.num("total", totals[0]);
        periodFlags("best", totalBest);
        j.num("star_balance", balance);
        j.key("achievements");
        j.w.StartArray();
        for (const auto& a : unlocks) {
            j.w.String(a.c_str());
        }
        j.w.EndArray();
        j.w.EndObject();
        // Changes the run only while it is still pending. If this claim had gone stale and another
        // verifier settled the run first, booking it again would count the stars and the accepted
        // run twice.
        const Rows done = tx->query("UPDATE runs SET status = 'accepted', verdict = $1 WHERE player_id = $2 AND run_id = $3 "
                                    "AND status = 'pending' RETURNING run_id",
                                    {j.str(), player, runId});
        if (done.empty()) {
            return true; // decided meanwhile by another node: drop this transaction
        }
        tx->commit();
    }
    for (const auto& [board, entry] : raised) {
        // Each entry is tried on its own, so one failure does not keep the others from being
        // raised, and an accepted run stays accepted.
        try {
            _ranks->raise(board, entry);
        } catch (const std::exception& e) {
            // The record of truth has it; the index is rebuilt from it.
            std::cerr << "pyrelith-server: rank index: " << e.what() << "\n";
        }
    }
    return true;
}

} // namespace server
