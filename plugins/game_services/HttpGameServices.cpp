/*
 * Keeps one player account on an HTTP game service: loads and stores it, signs in and out, redeems
 * link codes, and carries requests from frame to frame. request() hands a call to the transport
 * and has later() schedule pump(), which polls for answers, runs the queued calls and drains the
 * outbox until all three are empty. The answers change the account, the signingIn flag and the
 * ticket state, and then reach the listener through notify(). signIn, signOut and requestLinkCode
 * open the files on demand, so they may come before init. State is held without locks, so all of
 * it belongs to the main thread.
 */
#include "plugins/game_services/HttpGameServices.h"

#include "engine/app/Director.h"
#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/ui/Dialog.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/GameServicesListener.h"
#include "plugins/game_services/LocalGameServices.h"
#include "plugins/game_services/ServiceCodec.h"
#include "plugins/game_services/ServiceJson.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace plugins {

namespace {

// The scheduler is asked with this key and the object's address together, so two instances can
// each have a pump of their own.
constexpr const char* pumpKey = "http-game-services";
// request() puts this before each path: "/me" goes out as "/api/v1/me".
constexpr const char* api = "/api/v1";

// Seconds since the epoch, with a fraction. Unlike a steady clock's, these values can still be
// compared with times stored before a restart.
double wallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Exactly 64 lower-case hexadecimal digits; upper case is refused. It is checked on tokens from
// the disk and from the service alike, so no space or line break can get into the Authorization
// header.
bool isToken(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

HttpGameServices::HttpGameServices(std::unique_ptr<engine::HttpTransport> transport_)
    : transport(std::move(transport_)), clock(wallClock) {
    // Null selects the defaults, so both functions can be called from the start.
    setRandom(nullptr);
    setPresenter(nullptr);
}

HttpGameServices::~HttpGameServices() {
    // The scheduled function holds a bare pointer to this object; left in place, it would run on a
    // destroyed one in the next frame.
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
    // A std::function must be copyable, and copies of it share this one generator through the
    // pointer, so they continue one sequence instead of repeating it. Values lie from 0 up to, but
    // not including, 1.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    random = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

void HttpGameServices::setPresenter(Presenter value) {
    presenter = value ? std::move(value)
                      : Presenter([this](const std::string& title, const std::vector<std::string>& lines) {
                            // The label is looked up each time a list is shown, so it follows the
                            // texts in force at that moment.
                            engine::ui::Dialog::show(LocalGameServices::overlayName, title, lines,
                                                     text("close", "Close"));
                        });
}

double HttpGameServices::now() const {
    return clock();
}

std::string HttpGameServices::text(const char* key, const char* fallback) const {
    // The app's words for the local backend's screens; its lookup from identifiers to titles
    // reads the whole string table, so the words of these screens come through it too.
    const LocalGameServices::Texts& texts = GameServices::local().getTexts();
    // This word has a field of its own in the texts and needs no lookup.
    if (std::string(key) == "close") {
        return texts.close;
    }
    std::string found = texts.nameOf ? texts.nameOf(key) : std::string();
    // A lookup that returns the key itself counts as not found: "rank" answered with "rank" gives
    // the fallback.
    return found.empty() || found == key ? fallback : found;
}

// The reference points into the account and ends with it: copy the name before anything that can
// sign out or replace the account.
const std::string& HttpGameServices::getPlayerName() const {
    static const std::string none;
    return account ? account->name : none;
}

std::size_t HttpGameServices::busy() const {
    // Outbox entries that wait for their time are not counted, so settle() can return while some
    // remain; they stay for a later drain.
    return transport->pending() + calls.size();
}

void HttpGameServices::settle(double maxSeconds) {
    // Sleeping here would hold up the very frames that bring the answers, so one pump is all that
    // can be done.
    if (!transport->answersWhileWaiting()) {
        pump();
        return;
    }
    // A steady clock keeps the limit right when the system time is changed. The loop tests it at
    // the end, so even a limit of 0 pumps once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    do {
        pump();
        if (busy() == 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

void HttpGameServices::settleRankedRuns(double marginSeconds) {
    // Starting from the present makes the wait zero when the outbox holds no run, and the loop
    // below is then skipped.
    double until = now();
    for (const ServicesOutbox::Entry& entry : outbox.getEntries()) {
        if (entry.kind == ServicesOutbox::Kind::Run) {
            // The latest moment over all runs counts, each capped by its ticket's end. With
            // notBefore 100 and a margin of 10, a ticket ending at 200 gives 110, and one ending
            // at 105 gives 105.
            until = std::max(until, std::min(entry.notBefore + marginSeconds, entry.expiresAt));
        }
    }
    const double wait = until - now();
    if (wait > 1.0) {
        engine::ErrorLog::reportOnce("game services: the ranked run goes to the service in about " +
                                     std::to_string(static_cast<int>(std::ceil(wait - marginSeconds))) +
                                     " s (it takes a run no sooner after its ticket than the run lasted)");
    }
    // Looks through the outbox afresh on each round, since pump() may change its entries.
    auto runsLeft = [this] {
        return std::any_of(outbox.getEntries().begin(), outbox.getEntries().end(),
                           [](const ServicesOutbox::Entry& e) { return e.kind == ServicesOutbox::Kind::Run; });
    };
    while (transport->answersWhileWaiting() && runsLeft() && now() < until) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
    // Set whatever the reads below give, so a failed opening is not repeated by each request;
    // later calls of init report it through isBlocked().
    opened = true;
    engine::FileUtils::removeStaleTemporaryFiles(folder);
    accountFile = SealedJsonFile(folder + accountFileName, 64 * 1024);
    loadAccount();
    const bool ok = outbox.open(folder);
    // An empty call is enough to schedule pump(), which then drains what the outbox read from the
    // disk.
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

// Leaves the account empty unless the file passes every check. A missing or unreadable file is
// left as it is, while damaged or ill-formed content is handed to keepAside, so that a new account
// does not simply overwrite it.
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
    const rapidjson::Value* versions = ServiceJson::member(doc, "save_versions");
    // The chain stops at the first field that fails. Values go into a local Account, so a
    // half-read one never becomes the account in use.
    bool ok = ServiceJson::getString(doc, "service", 2048, service) &&
              ServiceJson::getString(doc, "player_id", maxNameLength, read.playerId) &&
              ServiceJson::getString(doc, "name", maxNameLength, read.name) &&
              ServiceJson::getString(doc, "token", 64, read.token) && isToken(read.token) &&
              ServiceJson::getInt(doc, "swipe", 0, 2, swipe) && versions && versions->IsObject();
    if (ok) {
        for (auto it = versions->MemberBegin(); ok && it != versions->MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            // One bad entry refuses the whole file: versions start at 1, so a stored 0 fails, as
            // does a name that breaks the rule.
            ok = ServiceCodec::isIdentifier(name, 32, false) && it->value.IsInt64() &&
                 it->value.GetInt64() >= 1;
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

// The keys and limits must stay in step with loadAccount. The service's address is written beside
// the token, as loadAccount compares it before it accepts the token.
bool HttpGameServices::saveAccount() {
    if (!account) {
        return false;
    }
    const Account& a = *account;
    return accountFile.write(ServiceJson::write([&](ServiceJson::Writer& w) {
        w.StartObject();
        w.Key("service");
        ServiceJson::writeString(w, transport->describe());
        w.Key("player_id");
        ServiceJson::writeString(w, a.playerId);
        w.Key("name");
        ServiceJson::writeString(w, a.name);
        w.Key("token");
        ServiceJson::writeString(w, a.token);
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

// Tickets were issued to the account, so they go with it, and the new generation sets requests
// made from now on apart from those still out. The token is lost here: a caller that has to end it
// on the service must queue that first, as signOut and redeemLinkCode do.
void HttpGameServices::forgetAccount() {
    account.reset();
    tickets.clear();
    ++ticketGeneration;
    accountFile.remove();
}

// --- requests and the main thread ---

void HttpGameServices::later(std::function<void()> call) {
    // The call runs in a later pump, never inside the method that queued it, so the game does not
    // get a callback in the middle of its own request.
    calls.push_back(std::move(call));
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    if (!scheduler->isScheduled(pumpKey, this)) {
        scheduler->schedule([this](float) { pump(); }, this, 0.0f, engine::Scheduler::repeatForever, 0.0f,
                            false, pumpKey);
    }
}

// Common path of the requests here. The answer runs from the transport's poll, possibly many
// frames later, so it must capture copies of what it needs and check again that the account is
// still the same.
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
    // Making an account and redeeming a code pass an empty token, as no account is needed for
    // them.
    if (!token.empty()) {
        out.headers.emplace_back("Authorization", "Bearer " + token);
    }
    transport->send(std::move(out), [this, answer = std::move(answer)](const engine::HttpResponse& response) {
        // Handled before the answer's own code. Only the change from failing to answering makes
        // the waiting entries due; further good answers leave each entry's back-off alone.
        if (ServiceJson::isTransient(response)) {
            failing = true;
        } else if (failing) {
            // The service answers again: what waits in the outbox goes now.
            failing = false;
            outbox.retryAllNow(now());
        }
        answer(response);
    });
    // Sending alone schedules nothing. The empty call makes sure that pump() runs and polls until
    // the answer is in.
    later([] {});
}

void HttpGameServices::pump() {
    // Polling comes first, so calls queued by the answers run in this same pump.
    transport->poll();
    std::vector<std::function<void()>> ready;
    // The calls are swapped out before they run: one that queues another would otherwise grow the
    // vector being walked. The new one waits for the next pump.
    ready.swap(calls);
    for (auto& call : ready) {
        call();
    }
    drain();
    // All three must be empty. An entry that only waits for its back-off keeps the pump scheduled,
    // since nothing else would wake it.
    if (calls.empty() && transport->pending() == 0 && outbox.empty()) {
        engine::Director::getInstance()->getScheduler()->unschedule(pumpKey, this);
    }
}

void HttpGameServices::notifyStatusLater(int status) {
    later([this, status] {
        // The listener is looked up when the call runs, so one removed in the meantime is not
        // called.
        notify([status](GameServicesListener& l) { l.onConnectionStatusChanged(status); });
    });
}

// --- accounts ---

void HttpGameServices::signIn(bool interactive) {
    ensureOpen();
    // A second sign-in sends nothing, but its interactive wish is remembered: if a silent sign-in
    // is out and the player then asks for one, a refused token leads to a new account instead of
    // an error.
    if (signingIn) {
        signInWanted = signInWanted || interactive;
        return;
    }
    // Tested before the account, because a code replaces the account already here. A silent
    // sign-in leaves the code waiting.
    if (!linkCode.empty() && interactive) {
        redeemLinkCode();
        return;
    }
    if (!account) {
        if (interactive) {
            createAccount();
        } else {
            notifyStatusLater(GameServicesListener::statusConnectionError);
        }
        return;
    }
    signingIn = true;
    // Kept to compare with when the answer comes: the account may have been signed out or replaced
    // by then, and an old answer must not change the new one.
    const std::string token = account->token;
    request("GET", "/me", "", token, [this, interactive, token](const engine::HttpResponse& response) {
        signingIn = false;
        rapidjson::Document doc;
        std::string playerId, name;
        int64_t swipe = 0;
        if (response.status == 200 && ServiceJson::parse(response.body, doc) &&
            ServiceJson::getString(doc, "player_id", maxNameLength, playerId) &&
            ServiceJson::getString(doc, "name", maxNameLength, name) &&
            ServiceJson::getInt(doc, "swipe", 0, 2, swipe)) {
            if (account && account->token == token) {
                account->name = name;
                account->swipe = static_cast<int>(swipe);
                saveAccount();
            }
            signedIn(false);
            return;
        }
        // Only a 401 for the token still in use drops the account. A timeout or a server error
        // keeps it, so the device stays signed in while offline.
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
        // The sign-in these tickets waited for has failed; left set, they would be asked for after
        // some later, unrelated one.
        ticketsAfterSignIn.reset();
        notify([](GameServicesListener& l) {
            l.onConnectionStatusChanged(GameServicesListener::statusConnectionError);
        });
    });
}

void HttpGameServices::createAccount() {
    // Held until the answer, so that a second signIn cannot make a second account.
    signingIn = true;
    request("POST", "/accounts", "{}", "", [this](const engine::HttpResponse& response) {
        signingIn = false;
        signInWanted = false;
        rapidjson::Document doc;
        Account made;
        if (response.status == 201 && ServiceJson::parse(response.body, doc) &&
            ServiceJson::getString(doc, "player_id", maxNameLength, made.playerId) &&
            ServiceJson::getString(doc, "name", maxNameLength, made.name) &&
            ServiceJson::getString(doc, "token", 64, made.token) && isToken(made.token)) {
            // Set before signedIn, which may ask for tickets on the new account. It starts with
            // swipe 0 and no save versions.
            account = std::move(made);
            saveAccount();
            signedIn(true);
            return;
        }
        ticketsAfterSignIn.reset();
        engine::ErrorLog::reportOnce("game services: no account could be made: " +
                                     ServiceJson::describeFailure(response));
        notify([](GameServicesListener& l) {
            l.onConnectionStatusChanged(GameServicesListener::statusConnectionError);
        });
    });
}

void HttpGameServices::redeemLinkCode() {
    signingIn = true;
    // linkCode itself stays set until the service has decided, so after a transient failure the
    // next interactive sign-in tries the same code again.
    const std::string code = linkCode;
    const std::string body = ServiceJson::write([&](ServiceJson::Writer& w) {
        w.StartObject();
        w.Key("code");
        ServiceJson::writeString(w, code);
        w.EndObject();
    });
    request("POST", "/link", body, "", [this](const engine::HttpResponse& response) {
        signingIn = false;
        signInWanted = false;
        rapidjson::Document doc;
        Account linked;
        if (response.status == 200 && ServiceJson::parse(response.body, doc) &&
            ServiceJson::getString(doc, "player_id", maxNameLength, linked.playerId) &&
            ServiceJson::getString(doc, "name", maxNameLength, linked.name) &&
            ServiceJson::getString(doc, "token", 64, linked.token) && isToken(linked.token)) {
            linkCode.clear();
            // This device's own account, if it had one, stays on the service; its token ends.
            if (account) {
                ServicesOutbox::Entry end;
                // The random part keeps the entries of two sign-outs apart in the outbox.
                end.id = "signout:" + ServiceCodec::randomId();
                end.kind = ServicesOutbox::Kind::SignOut;
                end.token = account->token;
                end.nextAt = now();
                outbox.put(std::move(end));
            }
            // Must follow the entry above, which copies the old token, and come before the linked
            // account is stored, which it would otherwise erase.
            forgetAccount();
            account = std::move(linked);
            saveAccount();
            signedIn(true);
            return;
        }
        if (!ServiceJson::isTransient(response)) {
            // A code that is unknown, used or expired never works: forget it.
            linkCode.clear();
        }
        ticketsAfterSignIn.reset();
        engine::ErrorLog::reportOnce("game services: the link code was not taken: " +
                                     ServiceJson::describeFailure(response));
        notify([](GameServicesListener& l) {
            l.onConnectionStatusChanged(GameServicesListener::statusConnectionError);
        });
    });
}

void HttpGameServices::signedIn(bool accountChanged) {
    // Entries still in back-off become due, as the service has just answered.
    outbox.retryAllNow(now());
    if (ticketsAfterSignIn) {
        // The pair is copied, so both values stay valid after the reset on the next line.
        const auto [level, swipe] = *ticketsAfterSignIn;
        ticketsAfterSignIn.reset();
        requestRunTickets(level, swipe);
        // With no request out, ticketAnswered would never run, so the connection is then reported
        // at once below.
        if (ticketsOutstanding > 0) {
            // The game waiting for this sign-in (the boot) goes on once its tickets are here.
            connectedAfterTickets = true;
            return;
        }
    }
    notify(
        [](GameServicesListener& l) { l.onConnectionStatusChanged(GameServicesListener::statusConnected); });
}

void HttpGameServices::ticketAnswered() {
    // With three requests out, the third answer takes the count from 1 to 0 and reports the
    // connection held back by signedIn. The flag is cleared before the listener is called, so
    // tickets it asks for in turn do not report it again.
    if (--ticketsOutstanding == 0 && connectedAfterTickets) {
        connectedAfterTickets = false;
        notify([](GameServicesListener& l) {
            l.onConnectionStatusChanged(GameServicesListener::statusConnected);
        });
    }
}

void HttpGameServices::requestLinkCode(std::function<void(const std::string&, const std::string&)> done) {
    ensureOpen();
    if (!account) {
        // Queued rather than called here, so the caller gets its answer after this method has
        // returned in this case too.
        later([done] { done("", "not signed in"); });
        return;
    }
    request("POST", "/link-codes", "{}", account->token, [done](const engine::HttpResponse& response) {
        rapidjson::Document doc;
        std::string code;
        // The code is checked for length and form before it is handed on; anything else arrives as
        // an error text with an empty code.
        if (response.status == 201 && ServiceJson::parse(response.body, doc) &&
            ServiceJson::getString(doc, "code", 16, code) && ServiceCodec::isIdentifier(code, 16, true)) {
            done(code, "");
            return;
        }
        done("", ServiceJson::describeFailure(response));
    });
}

void HttpGameServices::linkWithCode(const std::string& code) {
    // The code has to be set first, as signIn looks at it to choose between redeeming and an
    // ordinary sign-in.
    setLinkCode(code);
    signIn(true);
}

void HttpGameServices::signOut() {
    ensureOpen();
    if (account) {
        // The token ends on the service once everything sent with it has gone (the outbox keeps
        // that order); conflicts waiting for this player's choice can no longer be put to them.
        for (const auto& entry : std::vector<ServicesOutbox::Entry>(outbox.getEntries())) {
            // The loop walks a copy of the entries, because remove() changes the outbox's own
            // list. Entries of other tokens, and those without a conflict, stay queued.
            if (entry.token == account->token && entry.conflict) {
                outbox.remove(entry.id);
            }
        }
        ServicesOutbox::Entry end;
        end.id = "signout:" + ServiceCodec::randomId();
        end.kind = ServicesOutbox::Kind::SignOut;
        // Copied into the entry before forgetAccount drops it; in the other order the token could
        // no longer be ended.
        end.token = account->token;
        end.nextAt = now();
        outbox.put(std::move(end));
        forgetAccount();
    }
    // Saves still queued stay in the outbox, but the game no longer waits for their answers.
    savesWaited.clear();
    // Reported even when no account was there, so each signOut gets its status.
    notifyStatusLater(GameServicesListener::statusDisconnected);
}

} // namespace plugins
