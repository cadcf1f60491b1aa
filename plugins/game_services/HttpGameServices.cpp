#include "plugins/game_services/HttpGameServices.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/JsonText.h"
#include "engine/app/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/ui/Dialog.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/GameServicesListener.h"
#include "plugins/game_services/LocalGameServices.h"
#include "plugins/game_services/ServiceCodec.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace plugins {

namespace {

constexpr const char* pumpKey = "http-game-services";
constexpr const char* api = "/api/v1";
// The contract's nesting limit for requests; answers are held to it too.
constexpr int maxAnswerDepth = 16;
constexpr std::size_t maxNameLength = 64;
// A ticket is not taken this close to its end: the run must still be submitted within it.
constexpr double ticketMargin = 600.0;
// A run pending this many polls is asked for less often.
constexpr int patientPolls = 120;

double wallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool isToken(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// --- answers, checked against the contract before anything of them is used ---

bool parseAnswer(const std::string& body, rapidjson::Document& doc) {
    std::string reason;
    return engine::jsonNestingWithin(body.data(), body.size(), maxAnswerDepth) && engine::parseJson(doc, body, reason) &&
           doc.IsObject();
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

bool getString(const rapidjson::Value& object, const char* name, std::size_t maxLength, std::string& out) {
    const rapidjson::Value* v = member(object, name);
    if (!v || !v->IsString() || v->GetStringLength() > maxLength) {
        return false;
    }
    out.assign(v->GetString(), v->GetStringLength());
    return true;
}

bool getInt(const rapidjson::Value& object, const char* name, int64_t low, int64_t high, int64_t& out) {
    const rapidjson::Value* v = member(object, name);
    if (!v || !v->IsInt64() || v->GetInt64() < low || v->GetInt64() > high) {
        return false;
    }
    out = v->GetInt64();
    return true;
}

bool getBool(const rapidjson::Value& object, const char* name, bool& out) {
    const rapidjson::Value* v = member(object, name);
    if (!v || !v->IsBool()) {
        return false;
    }
    out = v->GetBool();
    return true;
}

struct Flags {
    bool ever = false, week = false, day = false;
};
bool getFlags(const rapidjson::Value& object, const char* name, Flags& out) {
    const rapidjson::Value* v = member(object, name);
    return v && v->IsObject() && getBool(*v, "ever", out.ever) && getBool(*v, "week", out.week) &&
           getBool(*v, "day", out.day);
}

/// A saved game of the service: {"name", "version", "data"}.
bool getSave(const rapidjson::Value& object, const std::string& name, int64_t& version, std::vector<uint8_t>& bytes) {
    std::string answeredName, data;
    if (!getString(object, "name", 32, answeredName) || answeredName != name ||
        !getInt(object, "version", 1, INT64_MAX, version) ||
        !getString(object, "data", (HttpGameServices::maxSavedGameSize + 2) / 3 * 4, data)) {
        return false;
    }
    auto decoded = ServiceCodec::decodeBase64(data, HttpGameServices::maxSavedGameSize);
    if (!decoded) {
        return false;
    }
    bytes = std::move(*decoded);
    return true;
}

/// The service's "error" code of a refusal, "" when the body carries none.
std::string errorCode(const engine::HttpResponse& response) {
    rapidjson::Document doc;
    std::string code;
    if (parseAnswer(response.body, doc)) {
        getString(doc, "error", 64, code);
    }
    return code;
}

/// The failure in a few words, for the listener's error text and the log.
std::string describeFailure(const engine::HttpResponse& response) {
    if (response.status == 0) {
        return "the service did not answer (" + response.error + ")";
    }
    rapidjson::Document doc;
    std::string message;
    if (parseAnswer(response.body, doc) && getString(doc, "message", 400, message)) {
        return "the service answered " + std::to_string(response.status) + ": " + ServiceCodec::displayable(message, 200);
    }
    return "the service answered " + std::to_string(response.status);
}

/// Worth another try later: no answer, a busy or failing service.
bool isTransient(const engine::HttpResponse& response) {
    return response.status == 0 || response.status == 408 || response.status == 429 || response.status >= 500;
}

double retryAfter(const engine::HttpResponse& response) {
    const std::string value = response.header("retry-after");
    if (value.empty() || value.size() > 6 || !std::all_of(value.begin(), value.end(), ::isdigit)) {
        return 0.0;
    }
    return std::min(3600.0, std::stod(value));
}

template <class Fill> std::string json(Fill fill) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    fill(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void writeString(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::string& text) {
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

/// `pattern` with its first "%s" replaced by `value` (appended when it has none).
std::string withValue(const std::string& pattern, const std::string& value) {
    const std::size_t at = pattern.find("%s");
    return at == std::string::npos ? pattern + " " + value : pattern.substr(0, at) + value + pattern.substr(at + 2);
}

} // namespace

HttpGameServices::HttpGameServices(std::unique_ptr<engine::HttpTransport> transport_)
    : transport(std::move(transport_)), clock(wallClock) {
    setRandom(nullptr);
    setPresenter(nullptr);
}

HttpGameServices::~HttpGameServices() {
    engine::Director::getInstance()->getScheduler()->unschedule(pumpKey, this);
}

void HttpGameServices::setClock(std::function<double()> value) {
    clock = value ? std::move(value) : std::function<double()>(wallClock);
}

void HttpGameServices::setRandom(std::function<double()> value) {
    if (value) {
        random = std::move(value);
        return;
    }
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    random = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

void HttpGameServices::setPresenter(Presenter value) {
    presenter = value ? std::move(value) : Presenter([this](const std::string& title, const std::vector<std::string>& lines) {
        engine::ui::Dialog::show(LocalGameServices::overlayName, title, lines, text("close", "Close"));
    });
}

double HttpGameServices::now() const {
    return clock();
}

std::string HttpGameServices::text(const char* key, const char* fallback) const {
    // The app's words for the local backend's screens; its lookup from identifiers to titles
    // reads the whole string table, so the words of these screens come through it too.
    const LocalGameServices::Texts& texts = GameServices::local().getTexts();
    if (std::string(key) == "close") {
        return texts.close;
    }
    std::string found = texts.nameOf ? texts.nameOf(key) : std::string();
    return found.empty() || found == key ? fallback : found;
}

const std::string& HttpGameServices::getPlayerName() const {
    static const std::string none;
    return account ? account->name : none;
}

std::size_t HttpGameServices::busy() const {
    return transport->pending() + calls.size();
}

void HttpGameServices::settle(double maxSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    do {
        pump();
        if (busy() == 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

bool HttpGameServices::isSignedIn() const {
    return account.has_value();
}

// --- files ---

bool HttpGameServices::init() {
    if (opened) {
        // Once per backend: the app initialises it at launch, and a request made before that did.
        return !accountFile.isBlocked() && !outbox.isBlocked();
    }
    folder = engine::FileUtils::getInstance()->getWritablePath() + folderName + "/";
    opened = true;
    engine::FileUtils::removeStaleTemporaryFiles(folder);
    accountFile = SealedJsonFile(folder + accountFileName, 64 * 1024);
    loadAccount();
    const bool ok = outbox.open(folder);
    later([] {});
    if (!linkCode.empty()) {
        // The player named another device's account to start with: it is taken now.
        redeemLinkCode();
    }
    return ok && !accountFile.isBlocked();
}

void HttpGameServices::ensureOpen() {
    if (!opened) {
        init();
    }
}

void HttpGameServices::loadAccount() {
    account.reset();
    rapidjson::Document doc;
    std::string reason;
    switch (accountFile.read(doc, reason)) {
    case SealedJsonFile::Read::Missing:
    case SealedJsonFile::Read::Unreadable:
        return;
    case SealedJsonFile::Read::Damaged:
        accountFile.keepAside(reason);
        return;
    case SealedJsonFile::Read::Ok:
        break;
    }
    Account read;
    std::string service;
    int64_t swipe = 0;
    const rapidjson::Value* versions = member(doc, "save_versions");
    bool ok = getString(doc, "service", 2048, service) && getString(doc, "player_id", maxNameLength, read.playerId) &&
              getString(doc, "name", maxNameLength, read.name) && getString(doc, "token", 64, read.token) &&
              isToken(read.token) && getInt(doc, "swipe", 0, 2, swipe) && versions && versions->IsObject();
    if (ok) {
        for (auto it = versions->MemberBegin(); ok && it != versions->MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            ok = ServiceCodec::isIdentifier(name, 32, false) && it->value.IsInt64() && it->value.GetInt64() >= 1;
            if (ok) {
                read.saveVersions[name] = it->value.GetInt64();
            }
        }
    }
    if (!ok) {
        accountFile.keepAside("not an account of this game");
        return;
    }
    if (service != transport->describe()) {
        // An account of another service: its token is never sent here. It stays on disk until
        // this service's own account replaces it.
        return;
    }
    read.swipe = static_cast<int>(swipe);
    account = std::move(read);
}

bool HttpGameServices::saveAccount() {
    if (!account) {
        return false;
    }
    const Account& a = *account;
    return accountFile.write(json([&](auto& w) {
        w.StartObject();
        w.Key("service");
        writeString(w, transport->describe());
        w.Key("player_id");
        writeString(w, a.playerId);
        w.Key("name");
        writeString(w, a.name);
        w.Key("token");
        writeString(w, a.token);
        w.Key("swipe");
        w.Int(a.swipe);
        w.Key("save_versions");
        w.StartObject();
        for (const auto& [name, version] : a.saveVersions) {
            w.Key(name.c_str());
            w.Int64(version);
        }
        w.EndObject();
        w.EndObject();
    }));
}

void HttpGameServices::forgetAccount() {
    account.reset();
    tickets.clear();
    ++ticketGeneration;
    accountFile.remove();
}

// --- requests and the main thread ---

void HttpGameServices::later(std::function<void()> call) {
    calls.push_back(std::move(call));
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    if (!scheduler->isScheduled(pumpKey, this)) {
        scheduler->schedule([this](float) { pump(); }, this, 0.0f, engine::Scheduler::repeatForever, 0.0f, false,
                            pumpKey);
    }
}

void HttpGameServices::request(const std::string& method, const std::string& path, const std::string& body,
                               const std::string& token, Answer answer,
                               std::vector<std::pair<std::string, std::string>> headers) {
    engine::HttpRequest out;
    out.method = method;
    out.path = std::string(api) + path;
    out.body = body;
    out.contentType = body.empty() ? "" : "application/json";
    out.deadlineSeconds = deadline;
    out.headers = std::move(headers);
    out.headers.emplace_back("Accept", "application/json");
    if (!token.empty()) {
        out.headers.emplace_back("Authorization", "Bearer " + token);
    }
    transport->send(std::move(out), [this, answer = std::move(answer)](const engine::HttpResponse& response) {
        if (isTransient(response)) {
            failing = true;
        } else if (failing) {
            // The service answers again: what waits in the outbox goes now.
            failing = false;
            outbox.retryAllNow(now());
        }
        answer(response);
    });
    later([] {});
}

void HttpGameServices::pump() {
    transport->poll();
    std::vector<std::function<void()>> ready;
    ready.swap(calls);
    for (auto& call : ready) {
        call();
    }
    drain();
    if (calls.empty() && transport->pending() == 0 && outbox.empty()) {
        engine::Director::getInstance()->getScheduler()->unschedule(pumpKey, this);
    }
}

void HttpGameServices::notify(const std::function<void(GameServicesListener&)>& call) {
    if (listener_) {
        call(*listener_);
    }
}

// --- accounts ---

void HttpGameServices::signIn(bool interactive) {
    ensureOpen();
    if (signingIn) {
        signInWanted = signInWanted || interactive;
        return;
    }
    if (!linkCode.empty() && interactive) {
        redeemLinkCode();
        return;
    }
    if (!account) {
        if (interactive) {
            createAccount();
        } else {
            later([this] {
                notify([](GameServicesListener& l) { l.onConnectionStatusChanged(GameServicesListener::statusConnectionError); });
            });
        }
        return;
    }
    signingIn = true;
    const std::string token = account->token;
    request("GET", "/me", "", token, [this, interactive, token](const engine::HttpResponse& response) {
        signingIn = false;
        rapidjson::Document doc;
        std::string playerId, name;
        int64_t swipe = 0;
        if (response.status == 200 && parseAnswer(response.body, doc) &&
            getString(doc, "player_id", maxNameLength, playerId) && getString(doc, "name", maxNameLength, name) &&
            getInt(doc, "swipe", 0, 2, swipe)) {
            if (account && account->token == token) {
                account->name = name;
                account->swipe = static_cast<int>(swipe);
                saveAccount();
            }
            signedIn(false);
            return;
        }
        if (response.status == 401 && account && account->token == token) {
            // The token was ended elsewhere (a sign-out on this account): it is no account any more.
            engine::ErrorLog::reportOnce("game services: the service no longer knows this device's account");
            forgetAccount();
            if (interactive || signInWanted) {
                signInWanted = false;
                createAccount();
                return;
            }
        }
        signInWanted = false;
        ticketsAfterSignIn.reset();
        notify([](GameServicesListener& l) { l.onConnectionStatusChanged(GameServicesListener::statusConnectionError); });
    });
}

void HttpGameServices::createAccount() {
    signingIn = true;
    request("POST", "/accounts", "{}", "", [this](const engine::HttpResponse& response) {
        signingIn = false;
        signInWanted = false;
        rapidjson::Document doc;
        Account made;
        if (response.status == 201 && parseAnswer(response.body, doc) &&
            getString(doc, "player_id", maxNameLength, made.playerId) && getString(doc, "name", maxNameLength, made.name) &&
            getString(doc, "token", 64, made.token) && isToken(made.token)) {
            account = std::move(made);
            saveAccount();
            signedIn(true);
            return;
        }
        ticketsAfterSignIn.reset();
        engine::ErrorLog::reportOnce("game services: no account could be made: " + describeFailure(response));
        notify([](GameServicesListener& l) { l.onConnectionStatusChanged(GameServicesListener::statusConnectionError); });
    });
}

void HttpGameServices::redeemLinkCode() {
    signingIn = true;
    const std::string code = linkCode;
    const std::string body = json([&](auto& w) {
        w.StartObject();
        w.Key("code");
        writeString(w, code);
        w.EndObject();
    });
    request("POST", "/link", body, "", [this](const engine::HttpResponse& response) {
        signingIn = false;
        signInWanted = false;
        rapidjson::Document doc;
        Account linked;
        if (response.status == 200 && parseAnswer(response.body, doc) &&
            getString(doc, "player_id", maxNameLength, linked.playerId) &&
            getString(doc, "name", maxNameLength, linked.name) && getString(doc, "token", 64, linked.token) &&
            isToken(linked.token)) {
            linkCode.clear();
            // This device's own account, if it had one, stays on the service; its token ends.
            if (account) {
                ServicesOutbox::Entry end;
                end.id = "signout:" + ServiceCodec::randomId();
                end.kind = ServicesOutbox::Kind::SignOut;
                end.token = account->token;
                end.nextAt = now();
                outbox.put(std::move(end));
            }
            forgetAccount();
            account = std::move(linked);
            saveAccount();
            signedIn(true);
            return;
        }
        if (!isTransient(response)) {
            // A code that is unknown, used or expired never works: forget it.
            linkCode.clear();
        }
        ticketsAfterSignIn.reset();
        engine::ErrorLog::reportOnce("game services: the link code was not taken: " + describeFailure(response));
        notify([](GameServicesListener& l) { l.onConnectionStatusChanged(GameServicesListener::statusConnectionError); });
    });
}

void HttpGameServices::signedIn(bool accountChanged) {
    outbox.retryAllNow(now());
    if (ticketsAfterSignIn) {
        const auto [level, swipe] = *ticketsAfterSignIn;
        ticketsAfterSignIn.reset();
        requestRunTickets(level, swipe);
        if (ticketsOutstanding > 0) {
            // The game waiting for this sign-in (the boot) goes on once its tickets are here.
            connectedAfterTickets = true;
            return;
        }
    }
    notify([](GameServicesListener& l) { l.onConnectionStatusChanged(GameServicesListener::statusConnected); });
}

void HttpGameServices::ticketAnswered() {
    if (--ticketsOutstanding == 0 && connectedAfterTickets) {
        connectedAfterTickets = false;
        notify([](GameServicesListener& l) { l.onConnectionStatusChanged(GameServicesListener::statusConnected); });
    }
}

void HttpGameServices::requestLinkCode(std::function<void(const std::string&, const std::string&)> done) {
    ensureOpen();
    if (!account) {
        later([done] { done("", "not signed in"); });
        return;
    }
    request("POST", "/link-codes", "{}", account->token, [done](const engine::HttpResponse& response) {
        rapidjson::Document doc;
        std::string code;
        if (response.status == 201 && parseAnswer(response.body, doc) && getString(doc, "code", 16, code) &&
            ServiceCodec::isIdentifier(code, 16, true)) {
            done(code, "");
            return;
        }
        done("", describeFailure(response));
    });
}

void HttpGameServices::signOut() {
    ensureOpen();
    if (account) {
        // The token ends on the service once everything sent with it has gone (the outbox keeps
        // that order); conflicts waiting for this player's choice can no longer be put to them.
        for (const auto& entry : std::vector<ServicesOutbox::Entry>(outbox.getEntries())) {
            if (entry.token == account->token && entry.conflict) {
                outbox.remove(entry.id);
            }
        }
        ServicesOutbox::Entry end;
        end.id = "signout:" + ServiceCodec::randomId();
        end.kind = ServicesOutbox::Kind::SignOut;
        end.token = account->token;
        end.nextAt = now();
        outbox.put(std::move(end));
        forgetAccount();
    }
    savesWaited.clear();
    later([this] {
        notify([](GameServicesListener& l) { l.onConnectionStatusChanged(GameServicesListener::statusDisconnected); });
    });
}

// --- leaderboards and achievements ---

void HttpGameServices::showLeaderboard(const std::string& board) {
    ensureOpen();
    if (!account || !ServiceCodec::isIdentifier(board, 64, false)) {
        return;
    }
    const std::string title = [&] {
        const LocalGameServices::Texts& texts = GameServices::local().getTexts();
        const std::string named = texts.nameOf ? texts.nameOf(board) : std::string();
        return named.empty() ? board : named;
    }();
    request("GET", "/leaderboards/" + board + "?period=all&top=10", "", account->token,
            [this, title](const engine::HttpResponse& response) {
                rapidjson::Document doc;
                const rapidjson::Value* top = nullptr;
                std::vector<std::string> lines;
                bool ok = response.status == 200 && parseAnswer(response.body, doc) && (top = member(doc, "top")) &&
                          top->IsArray() && top->Size() <= 100;
                for (rapidjson::SizeType i = 0; ok && i < top->Size(); ++i) {
                    int64_t rank = 0, score = 0;
                    std::string name;
                    ok = getInt((*top)[i], "rank", 1, INT64_MAX, rank) && getInt((*top)[i], "score", 0, INT64_MAX, score) &&
                         getString((*top)[i], "name", maxNameLength, name);
                    if (ok && lines.size() < 10) {
                        lines.push_back(std::to_string(rank) + ". " + ServiceCodec::displayable(name, 32) + "  " +
                                        std::to_string(score));
                    }
                }
                const rapidjson::Value* me = ok ? member(doc, "me") : nullptr;
                int64_t rank = 0, score = 0;
                if (ok && me && !me->IsNull()) {
                    ok = getInt(*me, "rank", 1, INT64_MAX, rank) && getInt(*me, "score", 0, INT64_MAX, score);
                }
                if (!ok) {
                    engine::ErrorLog::reportOnce("game services: the leaderboard could not be read: " +
                                                 describeFailure(response));
                    present(title, {text("services_unavailable", "The online service could not be reached")});
                    return;
                }
                if (lines.empty()) {
                    lines.push_back(text("no_score_yet", "No score yet"));
                }
                if (me && !me->IsNull()) {
                    lines.push_back(withValue(text("your_rank", "Your rank: %s"),
                                              "#" + std::to_string(rank) + "  " + std::to_string(score)));
                }
                present(title, lines);
            });
}

void HttpGameServices::showAchievements() {
    ensureOpen();
    if (!account) {
        return;
    }
    request("GET", "/achievements", "", account->token, [this](const engine::HttpResponse& response) {
        rapidjson::Document doc;
        const rapidjson::Value* list = nullptr;
        std::vector<std::string> lines;
        bool ok = response.status == 200 && parseAnswer(response.body, doc) && (list = member(doc, "achievements")) &&
                  list->IsArray() && list->Size() <= 1000;
        const LocalGameServices::Texts& texts = GameServices::local().getTexts();
        for (rapidjson::SizeType i = 0; ok && i < list->Size(); ++i) {
            std::string id;
            bool unlocked = false;
            ok = getString((*list)[i], "id", maxNameLength, id) && ServiceCodec::isIdentifier(id, maxNameLength, true) &&
                 getBool((*list)[i], "unlocked", unlocked);
            if (ok && unlocked) {
                const std::string named = texts.nameOf ? texts.nameOf(id) : std::string();
                lines.push_back(named.empty() ? id : named);
            }
        }
        const std::string title = texts.achievements;
        if (!ok) {
            engine::ErrorLog::reportOnce("game services: the achievements could not be read: " + describeFailure(response));
            present(title, {text("services_unavailable", "The online service could not be reached")});
            return;
        }
        if (lines.empty()) {
            lines.push_back(texts.noAchievement);
        }
        present(title, lines);
    });
}

void HttpGameServices::present(const std::string& title, const std::vector<std::string>& lines) {
    if (presenter) {
        presenter(title, lines);
    }
}

void HttpGameServices::unlockAchievement(const std::string& achievement) {
    ensureOpen();
    if (!account || !ServiceCodec::isIdentifier(achievement, maxNameLength, true)) {
        return;
    }
    ServicesOutbox::Entry entry;
    entry.id = "unlock:" + achievement;
    if (outbox.find(entry.id)) {
        return;
    }
    entry.kind = ServicesOutbox::Kind::Unlock;
    entry.token = account->token;
    entry.achievement = achievement;
    entry.nextAt = now();
    outbox.put(std::move(entry));
    later([] {});
}

// --- saved games ---

std::string HttpGameServices::refusalOf(const std::string& name) const {
    if (!ServiceCodec::isIdentifier(name, 32, false)) {
        return "invalid saved game name";
    }
    return account ? std::string() : std::string("not signed in");
}

void HttpGameServices::saveGame(const std::string& name, const uint8_t* bytes, size_t size) {
    ensureOpen();
    std::string refused = refusalOf(name);
    if (refused.empty() && (size > maxSavedGameSize || (size > 0 && !bytes))) {
        refused = "the saved game is too large";
    }
    if (!refused.empty()) {
        later([this, refused] { notify([&](GameServicesListener& l) { l.onGameSaved(false, refused); }); });
        return;
    }
    ServicesOutbox::Entry entry;
    entry.id = "save:" + name;
    entry.kind = ServicesOutbox::Kind::Save;
    entry.token = account->token;
    entry.name = name;
    entry.data = ServiceCodec::encodeBase64(bytes, size);
    const auto version = account->saveVersions.find(name);
    entry.ifMatch = version == account->saveVersions.end() ? 0 : version->second;
    entry.nextAt = now();
    // The newest progress replaces a save still waiting, and a conflict still unanswered: the
    // service is asked again and the player again if it still differs.
    outbox.put(entry);
    savesWaited.insert(name);
    if (!sending.count(entry.id)) {
        send(entry);
    }
}

void HttpGameServices::finishSave(const std::string& name, bool success, const std::string& error) {
    if (savesWaited.erase(name)) {
        notify([&](GameServicesListener& l) { l.onGameSaved(success, error); });
    }
}

void HttpGameServices::onSaveAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response) {
    const std::string id = sent.id;
    const ServicesOutbox::Entry entry = sent;
    const ServicesOutbox::Entry newest = *outbox.find(id);
    // A newer save replaced this one while it was out: that one goes next, over what this wrote.
    const bool superseded = newest.data != sent.data || newest.token != sent.token;
    rapidjson::Document doc;
    int64_t version = 0;
    std::string answeredName;
    if (response.status == 200 && parseAnswer(response.body, doc) && getString(doc, "name", 32, answeredName) &&
        answeredName == entry.name && getInt(doc, "version", 1, INT64_MAX, version)) {
        if (account && account->token == entry.token) {
            account->saveVersions[entry.name] = version;
            saveAccount();
        }
        if (superseded) {
            ServicesOutbox::Entry next = newest;
            next.ifMatch = version;
            next.nextAt = now();
            outbox.put(next);
            send(next);
            return;
        }
        outbox.remove(id);
        finishSave(entry.name, true, "");
        return;
    }
    if (superseded) {
        send(newest);
        return;
    }
    if (response.status == 409 && parseAnswer(response.body, doc) && errorCode(response) == "version_conflict") {
        const rapidjson::Value* current = member(doc, "current");
        std::vector<uint8_t> cloud;
        if (current && getSave(*current, entry.name, version, cloud)) {
            const auto mine = ServiceCodec::decodeBase64(entry.data, maxSavedGameSize);
            if (mine && *mine == cloud) {
                // The cloud already holds these very bytes (an earlier try got through unheard).
                if (account && account->token == entry.token) {
                    account->saveVersions[entry.name] = version;
                    saveAccount();
                }
                outbox.remove(id);
                finishSave(entry.name, true, "");
                return;
            }
            ServicesOutbox::Entry parked = entry;
            parked.conflict = true;
            parked.cloudVersion = version;
            parked.cloudData = ServiceCodec::encodeBase64(cloud);
            outbox.put(parked);
            if (savesWaited.erase(entry.name)) {
                SavedGame device{entry.name, mine ? *mine : std::vector<uint8_t>()};
                SavedGame inCloud{entry.name, std::move(cloud)};
                notify([&](GameServicesListener& l) { l.onSavedGameConflict(device, inCloud); });
            }
            return;
        }
    }
    if (isTransient(response) || (response.status >= 200 && response.status < 300)) {
        // No answer, a failing service or an answer that makes no sense: the save is kept and
        // sent again; the player hears that this try failed.
        retry(id, response);
        finishSave(entry.name, false, describeFailure(response) + "; the save is kept and sent later");
        return;
    }
    engine::ErrorLog::reportOnce("game services: the saved game " + entry.name + " was refused: " +
                                 describeFailure(response));
    outbox.remove(id);
    finishSave(entry.name, false, describeFailure(response));
}

void HttpGameServices::resolveSavedGameConflict(const std::string& name, bool keepThisDevice) {
    ensureOpen();
    const ServicesOutbox::Entry* found = outbox.find("save:" + name);
    if (!found || !found->conflict || !account || found->token != account->token) {
        later([this, keepThisDevice] {
            if (keepThisDevice) {
                notify([](GameServicesListener& l) { l.onGameSaved(false, "no conflict waits for a choice"); });
            } else {
                notify([](GameServicesListener& l) { l.onGameLoaded(nullptr, "no conflict waits for a choice"); });
            }
        });
        return;
    }
    ServicesOutbox::Entry entry = *found;
    if (keepThisDevice) {
        // Written over the version the player saw; the service keeps that one as an older version.
        entry.ifMatch = entry.cloudVersion;
        entry.conflict = false;
        entry.cloudVersion = 0;
        entry.cloudData.clear();
        entry.attempts = 0;
        entry.nextAt = now();
        outbox.put(entry);
        savesWaited.insert(name);
        send(entry);
        return;
    }
    auto cloud = ServiceCodec::decodeBase64(entry.cloudData, maxSavedGameSize);
    account->saveVersions[name] = entry.cloudVersion;
    saveAccount();
    outbox.remove(entry.id);
    later([this, name, bytes = cloud.value_or(std::vector<uint8_t>())] {
        SavedGame game{name, bytes};
        notify([&](GameServicesListener& l) { l.onGameLoaded(&game, ""); });
    });
}

void HttpGameServices::loadGame(const std::string& name) {
    ensureOpen();
    if (const std::string refused = refusalOf(name); !refused.empty()) {
        later([this, refused] { notify([&](GameServicesListener& l) { l.onGameLoaded(nullptr, refused); }); });
        return;
    }
    const std::string token = account->token;
    request("GET", "/saves/" + name, "", token, [this, name, token](const engine::HttpResponse& response) {
        rapidjson::Document doc;
        SavedGame game;
        game.name = name;
        int64_t version = 0;
        if (response.status == 200 && parseAnswer(response.body, doc) && getSave(doc, name, version, game.bytes)) {
            if (account && account->token == token) {
                account->saveVersions[name] = version;
                saveAccount();
                // The player takes the cloud's copy: a save of the progress it replaces waits no more.
                const ServicesOutbox::Entry* waiting = outbox.find("save:" + name);
                if (waiting && !sending.count(waiting->id)) {
                    outbox.remove(waiting->id);
                }
            }
            notify([&](GameServicesListener& l) { l.onGameLoaded(&game, ""); });
            return;
        }
        if (response.status == 404 && errorCode(response) == "not_found") {
            if (account && account->token == token) {
                account->saveVersions.erase(name);
                saveAccount();
            }
            notify([](GameServicesListener& l) { l.onGameLoaded(nullptr, ""); });
            return;
        }
        const std::string error = describeFailure(response);
        notify([&](GameServicesListener& l) { l.onGameLoaded(nullptr, error); });
    });
}

// --- ranked runs ---

void HttpGameServices::requestRunTickets(int level, int swipe) {
    ensureOpen();
    tickets.clear();
    const uint64_t generation = ++ticketGeneration;
    if (level < 0 || swipe < 0 || swipe > 2) {
        return;
    }
    if (signingIn) {
        // Asked for once the sign-in under way (a link code redeemed at start) has its account.
        ticketsAfterSignIn = {level, swipe};
        return;
    }
    if (!account) {
        return;
    }
    auto askAll = [this, level, generation] {
        for (int ship = 0; ship < 4; ++ship) {
            requestTicket(level, ship, generation);
        }
    };
    if (account->swipe == swipe) {
        askAll();
        return;
    }
    // Tickets carry the service's copy of the setting: it is brought up to date first.
    const std::string token = account->token;
    const std::string body = json([&](auto& w) {
        w.StartObject();
        w.Key("swipe");
        w.Int(swipe);
        w.EndObject();
    });
    ++ticketsOutstanding;
    request("PUT", "/me/settings", body, token, [this, token, swipe, askAll, generation](const engine::HttpResponse& response) {
        rapidjson::Document doc;
        int64_t held = 0;
        if (response.status == 200 && parseAnswer(response.body, doc) && getInt(doc, "swipe", 0, 2, held) && account &&
            account->token == token) {
            account->swipe = static_cast<int>(held);
            saveAccount();
        }
        if (generation == ticketGeneration) {
            askAll();
        }
        ticketAnswered();
    });
}

void HttpGameServices::requestTicket(int level, int ship, uint64_t generation) {
    if (!account) {
        return;
    }
    const std::string body = json([&](auto& w) {
        w.StartObject();
        w.Key("level");
        w.Int(level);
        w.Key("ship");
        w.Int(ship);
        w.EndObject();
    });
    ++ticketsOutstanding;
    request("POST", "/tickets", body, account->token, [this, level, ship, generation](const engine::HttpResponse& response) {
        struct Answered {
            HttpGameServices* self;
            ~Answered() { self->ticketAnswered(); }
        } answered{this};
        if (generation != ticketGeneration) {
            return;
        }
        rapidjson::Document doc;
        RunTicket ticket;
        int64_t seed = 0, answeredLevel = 0, answeredShip = 0, swipe = 0, stars = 0, issued = 0, expires = 0;
        if (response.status == 201 && parseAnswer(response.body, doc) && getString(doc, "ticket", 64, ticket.id) &&
            ServiceCodec::isIdentifier(ticket.id, 64, true) && getInt(doc, "seed", 0, UINT32_MAX, seed) &&
            getInt(doc, "level", level, level, answeredLevel) && getInt(doc, "ship", ship, ship, answeredShip) &&
            getInt(doc, "swipe", 0, 2, swipe) && getInt(doc, "star_balance", INT16_MIN, INT16_MAX, stars) &&
            getInt(doc, "issued_at", 0, INT64_MAX, issued) && getInt(doc, "expires_at", issued + 1, INT64_MAX, expires)) {
            ticket.seed = static_cast<uint32_t>(seed);
            ticket.level = level;
            ticket.ship = ship;
            ticket.swipe = static_cast<int>(swipe);
            ticket.starBalance = static_cast<int>(stars);
            ticket.receivedAt = now();
            ticket.lifetime = static_cast<double>(expires - issued);
            tickets[{level, ship}] = ticket;
            return;
        }
        engine::ErrorLog::reportOnce("game services: no ticket for a ranked run: " + describeFailure(response));
    });
}

std::optional<RunTicket> HttpGameServices::takeRunTicket(int level, int ship) {
    const auto it = tickets.find({level, ship});
    if (it == tickets.end()) {
        return std::nullopt;
    }
    RunTicket ticket = it->second;
    tickets.erase(it);
    if (!account || now() > ticket.receivedAt + ticket.lifetime - ticketMargin) {
        return std::nullopt;
    }
    return ticket;
}

void HttpGameServices::submitRun(const RunTicket& ticket, int64_t score, std::vector<uint8_t> replay, double gameSeconds) {
    ensureOpen();
    if (!account) {
        engine::ErrorLog::reportOnce("game services: a ranked run ended signed out; it is not submitted");
        return;
    }
    const std::string token = account->token;
    transport->compress(std::move(replay), [this, ticket, score, gameSeconds, token](std::vector<uint8_t> packed) {
        if (packed.empty() || packed.size() > maxReplaySize) {
            engine::ErrorLog::reportOnce("game services: a run's replay could not be packed within " +
                                         std::to_string(maxReplaySize) + " bytes; it is not submitted");
            return;
        }
        ServicesOutbox::Entry entry;
        entry.id = ServiceCodec::randomId();
        entry.kind = ServicesOutbox::Kind::Run;
        entry.token = token;
        entry.ticket = ticket.id;
        entry.score = score;
        entry.replay = ServiceCodec::encodeBase64(packed);
        // The service takes a run no sooner after its ticket than the run lasted; a second for
        // the clocks' difference.
        entry.notBefore = ticket.receivedAt + gameSeconds + 1.0;
        entry.expiresAt = ticket.receivedAt + ticket.lifetime;
        entry.nextAt = now();
        outbox.put(std::move(entry));
    });
    later([] {});
}

// --- the outbox ---

void HttpGameServices::drain() {
    // One background request at a time keeps the order and the load small; saves the player
    // waits for are sent at once by saveGame.
    if (!sending.empty()) {
        return;
    }
    const double t = now();
    // Runs whose ticket ended can never be taken.
    for (const auto& entry : std::vector<ServicesOutbox::Entry>(outbox.getEntries())) {
        if (entry.kind == ServicesOutbox::Kind::Run && !entry.awaitingVerdict && t > entry.expiresAt) {
            engine::ErrorLog::reportOnce("game services: run " + entry.id + " was not submitted before its ticket ended");
            outbox.remove(entry.id);
        }
    }
    if (const ServicesOutbox::Entry* due = outbox.nextDue(t)) {
        send(*due);
    }
}

void HttpGameServices::send(const ServicesOutbox::Entry& entry) {
    sending.insert(entry.id);
    using Handler = void (HttpGameServices::*)(const ServicesOutbox::Entry&, const engine::HttpResponse&);
    auto done = [this, entry](Handler handle) {
        return [this, entry, handle](const engine::HttpResponse& response) {
            sending.erase(entry.id);
            // Answers for an entry the outbox no longer holds (answered, replaced by a sign-out) are dropped.
            if (outbox.find(entry.id)) {
                (this->*handle)(entry, response);
            }
        };
    };
    switch (entry.kind) {
    case ServicesOutbox::Kind::Run:
        if (entry.awaitingVerdict) {
            request("GET", "/runs/" + entry.id, "", entry.token, done(&HttpGameServices::onRunAnswer));
        } else {
            const std::string body = json([&](auto& w) {
                w.StartObject();
                w.Key("run_id");
                writeString(w, entry.id);
                w.Key("ticket");
                writeString(w, entry.ticket);
                w.Key("score");
                w.Int64(entry.score);
                w.Key("replay");
                writeString(w, entry.replay);
                w.EndObject();
            });
            request("POST", "/runs", body, entry.token, done(&HttpGameServices::onRunAnswer));
        }
        break;
    case ServicesOutbox::Kind::Save: {
        const std::string body = json([&](auto& w) {
            w.StartObject();
            w.Key("data");
            writeString(w, entry.data);
            w.EndObject();
        });
        std::vector<std::pair<std::string, std::string>> headers;
        if (entry.ifMatch > 0) {
            headers.emplace_back("If-Match", "\"" + std::to_string(entry.ifMatch) + "\"");
        } else {
            headers.emplace_back("If-None-Match", "*");
        }
        request("PUT", "/saves/" + entry.name, body, entry.token, done(&HttpGameServices::onSaveAnswer),
                std::move(headers));
        break;
    }
    case ServicesOutbox::Kind::Unlock:
        request("POST", "/achievements/" + entry.achievement, "{}", entry.token, done(&HttpGameServices::onUnlockAnswer));
        break;
    case ServicesOutbox::Kind::SignOut:
        request("POST", "/sign-out", "{}", entry.token, done(&HttpGameServices::onSignOutAnswer));
        break;
    }
}

void HttpGameServices::retry(const std::string& id, const engine::HttpResponse& response, double atLeast) {
    outbox.retryLater(id, now(), random(), std::max(atLeast, retryAfter(response)));
}

void HttpGameServices::onRunAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response) {
    const std::string id = sent.id;
    const ServicesOutbox::Entry entry = *outbox.find(id);
    rapidjson::Document doc;
    std::string runId, status;
    if ((response.status == 200 || response.status == 202) && parseAnswer(response.body, doc) &&
        getString(doc, "run_id", 64, runId) && runId == id && getString(doc, "status", 16, status)) {
        if (status == "pending") {
            ServicesOutbox::Entry waiting = entry;
            if (!waiting.awaitingVerdict) {
                waiting.attempts = 0;
            }
            waiting.awaitingVerdict = true;
            ++waiting.attempts;
            waiting.nextAt = now() + (waiting.attempts > patientPolls ? ServicesOutbox::backoff(waiting.attempts - patientPolls, random())
                                                                      : verdictPollSeconds);
            outbox.put(std::move(waiting));
            return;
        }
        if (status == "accepted" || status == "refused") {
            onVerdict(id, doc);
            return;
        }
    }
    if (response.status == 404 && entry.awaitingVerdict) {
        // The service does not know the run it acknowledged: it is submitted again (by its id).
        ServicesOutbox::Entry again = entry;
        again.awaitingVerdict = false;
        outbox.put(again);
        retry(id, response);
        return;
    }
    if (response.status == 422 && errorCode(response) == "too_early") {
        retry(id, response, std::max(2.0, entry.notBefore - now()));
        return;
    }
    if (isTransient(response) || (response.status >= 200 && response.status < 300)) {
        retry(id, response);
        return;
    }
    engine::ErrorLog::reportOnce("game services: run " + id + " was refused: " + describeFailure(response));
    outbox.remove(id);
}

void HttpGameServices::onVerdict(const std::string& id, const Json& verdict) {
    std::string status;
    getString(verdict, "status", 16, status);
    if (status == "refused") {
        std::string reason, message;
        getString(verdict, "reason", 64, reason);
        getString(verdict, "message", 400, message);
        engine::ErrorLog::reportOnce("game services: run " + id + " was not verified (" + ServiceCodec::displayable(reason, 64) +
                                     "): " + ServiceCodec::displayable(message, 200));
        outbox.remove(id);
        return;
    }
    std::string board;
    int64_t total = 0;
    Flags best;
    const rapidjson::Value* unlocked = member(verdict, "achievements");
    if (!getString(verdict, "leaderboard", maxNameLength, board) || !getInt(verdict, "total", 0, INT64_MAX, total) ||
        !getFlags(verdict, "best", best) || !unlocked || !unlocked->IsArray() || unlocked->Size() > 100) {
        // An acceptance that does not read as one: asked again later.
        retry(id, engine::HttpResponse{});
        return;
    }
    std::vector<std::string> achievements;
    for (const auto& a : unlocked->GetArray()) {
        if (a.IsString() && ServiceCodec::isIdentifier(a.GetString(), maxNameLength, true)) {
            achievements.emplace_back(a.GetString(), a.GetStringLength());
        }
    }
    outbox.remove(id);
    notify([&](GameServicesListener& l) { l.onScoreSubmitted(board, total, best.ever, best.week, best.day); });
    for (const std::string& a : achievements) {
        notify([&](GameServicesListener& l) { l.onAchievementUnlocked(a, true); });
    }
}

void HttpGameServices::onUnlockAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response) {
    const std::string id = sent.id;
    const std::string achievement = sent.achievement;
    rapidjson::Document doc;
    std::string answered;
    bool newly = false;
    if (response.status == 200 && parseAnswer(response.body, doc) && getString(doc, "id", maxNameLength, answered) &&
        answered == achievement && getBool(doc, "newly", newly)) {
        outbox.remove(id);
        notify([&](GameServicesListener& l) { l.onAchievementUnlocked(achievement, newly); });
        return;
    }
    if (isTransient(response) || (response.status >= 200 && response.status < 300)) {
        retry(id, response);
        return;
    }
    // 403: a run carries it, and the run's verdict reports it; 404: not an achievement of the service.
    outbox.remove(id);
}

void HttpGameServices::onSignOutAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response) {
    const std::string id = sent.id;
    if (isTransient(response)) {
        retry(id, response);
        return;
    }
    // Ended, or no longer a live token (401): either way nothing is left to end.
    outbox.remove(id);
}

} // namespace plugins
