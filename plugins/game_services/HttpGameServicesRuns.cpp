/*
 * Obtains tickets for ranked runs, queues finished runs, and sends the outbox's entries to the
 * service and acts on the answers. Tickets are requested per ship for one level, held in a map and
 * given out once by takeRunTicket; submitRun then packs the replay and puts a run into the outbox
 * under that ticket. drain picks a due entry, send turns it into a request, and the handler for
 * its kind removes it, reschedules it or puts back a changed copy. A run is first posted and then,
 * while its verdict is pending, asked for by its id. The sending set marks entries with a request
 * out, and ticketGeneration tells current ticket answers from stale ones.
 */
#include "plugins/game_services/HttpGameServices.h"

#include "engine/base/ErrorLog.h"
#include "plugins/game_services/GameServicesListener.h"
#include "plugins/game_services/ServiceCodec.h"
#include "plugins/game_services/ServiceJson.h"

#include <algorithm>
#include <chrono>
#include <thread>

// Ranked runs (tickets, submissions, verdicts) and the outbox that sends what waits.

namespace plugins {

namespace {

// A ticket is not taken this close to its end: the run must still be submitted within it.
constexpr double ticketMargin = 600.0;
// A run pending this many polls is asked for less often.
constexpr int patientPolls = 120;

} // namespace

// Replaces the tickets held with new ones for this level, one request for each of the four ship
// numbers. Clearing the map and raising the generation come before the checks, so even a call with
// a negative level or a swipe outside 0 to 2 drops the old tickets and makes answers still on
// their way stale.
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
    // Captures the generation of this call, not the member, so the tickets asked for later by the
    // settings callback still belong to the call that started it.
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
    const std::string body = ServiceJson::write([&](ServiceJson::Writer& w) {
        w.StartObject();
        w.Key("swipe");
        w.Int(swipe);
        w.EndObject();
    });
    // The settings request counts as outstanding as well, so awaitRunTickets keeps waiting while
    // the ticket requests that follow it have not yet been made.
    ++ticketsOutstanding;
    request("PUT", "/me/settings", body, token,
            [this, token, swipe, askAll, generation](const engine::HttpResponse& response) {
                rapidjson::Document doc;
                int64_t held = 0;
                // The account may have changed while the request was out; the setting is stored
                // only if the token is still the one it was sent with. The value kept is the one
                // the service answered, not the one asked for.
                if (response.status == 200 && ServiceJson::parse(response.body, doc) &&
                    ServiceJson::getInt(doc, "swipe", 0, 2, held) && account && account->token == token) {
                    account->swipe = static_cast<int>(held);
                    saveAccount();
                }
                // Tickets are asked for even when the setting could not be updated; each ticket
                // carries the swipe value the service gave it. askAll runs before ticketAnswered,
                // so the new requests are counted before this one is reported as answered.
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
    const std::string body = ServiceJson::write([&](ServiceJson::Writer& w) {
        w.StartObject();
        w.Key("level");
        w.Int(level);
        w.Key("ship");
        w.Int(ship);
        w.EndObject();
    });
    ++ticketsOutstanding;
    request("POST", "/tickets", body, account->token,
            [this, level, ship, generation](const engine::HttpResponse& response) {
                // Reports the answer from its destructor, so that each way out of the callback,
                // stale and failed answers included, is counted. It runs as the callback ends,
                // after a good ticket has been put in the map.
                struct Answered {
                    HttpGameServices* self;
                    ~Answered() { self->ticketAnswered(); }
                } answered{this};
                if (generation != ticketGeneration) {
                    return;
                }
                rapidjson::Document doc;
                RunTicket ticket;
                int64_t seed = 0, answeredLevel = 0, answeredShip = 0, swipe = 0, stars = 0, issued = 0,
                        expires = 0;
                if (response.status == 201 && ServiceJson::parse(response.body, doc) &&
                    ServiceJson::getString(doc, "ticket", 64, ticket.id) &&
                    ServiceCodec::isIdentifier(ticket.id, 64, true) &&
                    ServiceJson::getInt(doc, "seed", 0, UINT32_MAX, seed) &&
                    ServiceJson::getInt(doc, "level", level, level, answeredLevel) &&
                    ServiceJson::getInt(doc, "ship", ship, ship, answeredShip) &&
                    ServiceJson::getInt(doc, "swipe", 0, 2, swipe) &&
                    ServiceJson::getInt(doc, "star_balance", INT16_MIN, INT16_MAX, stars) &&
                    ServiceJson::getInt(doc, "issued_at", 0, INT64_MAX, issued) &&
                    ServiceJson::getInt(doc, "expires_at", issued + 1, INT64_MAX, expires)) {
                    ticket.seed = static_cast<uint32_t>(seed);
                    ticket.level = level;
                    ticket.ship = ship;
                    ticket.swipe = static_cast<int>(swipe);
                    ticket.starBalance = static_cast<int>(stars);
                    // Expiry is measured from the local time of receipt plus the service's own
                    // span, so the two clocks need not agree. Issued at 1000 and expiring at 4600
                    // gives a lifetime of 3600 seconds from now.
                    ticket.receivedAt = now();
                    ticket.lifetime = static_cast<double>(expires - issued);
                    tickets[{level, ship}] = ticket;
                    return;
                }
                engine::ErrorLog::reportOnce("game services: no ticket for a ranked run: " +
                                             ServiceJson::describeFailure(response));
            });
}

// Waits up to maxSeconds for the outstanding ticket requests to be answered, not just for the
// first ticket. True means that at least one ticket is held, perhaps for another ship than the one
// wanted, so takeRunTicket can still come back empty. After a timeout the requests stay out, and a
// late answer still fills the map.
bool HttpGameServices::awaitRunTickets(double maxSeconds) {
    // With a transport that does not answer during a wait, the loop would only use up the time, so
    // the result is what is held already.
    if (!transport->answersWhileWaiting()) {
        return !tickets.empty();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    // A sign-in under way (a link code redeemed at start) asks for the tickets once it is done.
    while ((signingIn || ticketsAfterSignIn || ticketsOutstanding > 0) && std::chrono::steady_clock::now() < end) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !tickets.empty();
}

std::optional<RunTicket> HttpGameServices::takeRunTicket(int level, int ship) {
    const auto it = tickets.find({level, ship});
    if (it == tickets.end()) {
        return std::nullopt;
    }
    RunTicket ticket = it->second;
    // Erased before the checks: a ticket is given out at most once, and one that is too old is
    // dropped rather than found again.
    tickets.erase(it);
    // With receipt at 1000 and a lifetime of 3600, the ticket can be taken until 4000, which is
    // 600 seconds before it ends at 4600.
    if (!account || now() > ticket.receivedAt + ticket.lifetime - ticketMargin) {
        return std::nullopt;
    }
    return ticket;
}

void HttpGameServices::submitRun(const RunTicket& ticket, int64_t score, std::vector<uint8_t> replay,
                                 double gameSeconds) {
    ensureOpen();
    if (!account) {
        engine::ErrorLog::reportOnce("game services: a ranked run ended signed out; it is not submitted");
        return;
    }
    // Taken before packing starts, so the run is queued under the account that was signed in when
    // it ended, whatever account holds when the packed replay arrives.
    const std::string token = account->token;
    transport->compress(
        std::move(replay), [this, ticket, score, gameSeconds, token](std::vector<uint8_t> packed) {
            // An empty result counts as failed packing. In that case, or above the size limit, the
            // run is reported and dropped without entering the outbox.
            if (packed.empty() || packed.size() > maxReplaySize) {
                engine::ErrorLog::reportOnce("game services: a run's replay could not be packed within " +
                                             std::to_string(maxReplaySize) + " bytes; it is not submitted");
                return;
            }
            ServicesOutbox::Entry entry;
            // Chosen once on the device and kept through every retry, so the service can recognise
            // a run posted twice, and the verdict is asked for under the same id.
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
        // Only runs not yet acknowledged are dropped. One that awaits its verdict was submitted in
        // time and is kept past the end of its ticket.
        if (entry.kind == ServicesOutbox::Kind::Run && !entry.awaitingVerdict && t > entry.expiresAt) {
            engine::ErrorLog::reportOnce("game services: run " + entry.id +
                                         " was not submitted before its ticket ended");
            // The loop walks a copy of the entries, because removing one changes the list itself.
            outbox.remove(entry.id);
        }
    }
    if (const ServicesOutbox::Entry* due = outbox.nextDue(t)) {
        send(*due);
    }
}

void HttpGameServices::send(const ServicesOutbox::Entry& entry) {
    // Marks the entry as out before the request is made. drain starts nothing while a mark is set,
    // and saveGame uses it to avoid sending a second request for the same save.
    sending.insert(entry.id);
    using Handler = void (HttpGameServices::*)(const ServicesOutbox::Entry&, const engine::HttpResponse&);
    // The callback holds its own copy of the entry as it was sent. The handlers receive that copy
    // and can compare it with what the outbox holds by the time the answer comes.
    auto done = [this, entry](Handler handle) {
        return [this, entry, handle](const engine::HttpResponse& response) {
            // Erased before the handler runs, because onSaveAnswer may send the same id again;
            // erasing afterwards would wipe the mark of that new request.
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
            const std::string body = ServiceJson::write([&](ServiceJson::Writer& w) {
                w.StartObject();
                w.Key("run_id");
                ServiceJson::writeString(w, entry.id);
                w.Key("ticket");
                ServiceJson::writeString(w, entry.ticket);
                w.Key("score");
                w.Int64(entry.score);
                w.Key("replay");
                ServiceJson::writeString(w, entry.replay);
                w.EndObject();
            });
            request("POST", "/runs", body, entry.token, done(&HttpGameServices::onRunAnswer));
        }
        break;
    case ServicesOutbox::Kind::Save: {
        const std::string body = ServiceJson::write([&](ServiceJson::Writer& w) {
            w.StartObject();
            w.Key("data");
            ServiceJson::writeString(w, entry.data);
            w.EndObject();
        });
        std::vector<std::pair<std::string, std::string>> headers;
        // A known version, say 7, is sent as If-Match "7", so the write succeeds only over that
        // version. 0 means that no version is known, and If-None-Match with * lets the write
        // succeed only if no save exists yet.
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
        request("POST", "/achievements/" + entry.achievement, "{}", entry.token,
                done(&HttpGameServices::onUnlockAnswer));
        break;
    case ServicesOutbox::Kind::SignOut:
        request("POST", "/sign-out", "{}", entry.token, done(&HttpGameServices::onSignOutAnswer));
        break;
    }
}

// Passes on the larger of the caller's minimum and the delay the service asked for: with 21
// seconds from the caller and 30 from the service, 30 is used.
void HttpGameServices::retry(const std::string& id, const engine::HttpResponse& response, double atLeast) {
    outbox.retryLater(id, now(), random(), std::max(atLeast, ServiceJson::retryAfter(response)));
}

// Sorts the answers to both the posting of a run and the later polls. An answer counts only if it
// repeats the run's id; a successful status with a body that does not fit is treated like a
// passing failure and tried again. What remains at the end is a final refusal, which removes the
// run.
void HttpGameServices::onRunAnswer(const ServicesOutbox::Entry& sent, const engine::HttpResponse& response) {
    const std::string id = sent.id;
    // A copy, because the put and remove calls below change what the outbox holds. The find cannot
    // fail here: send's callback has just checked that the entry exists.
    const ServicesOutbox::Entry entry = *outbox.find(id);
    rapidjson::Document doc;
    std::string runId, status;
    if ((response.status == 200 || response.status == 202) && ServiceJson::parse(response.body, doc) &&
        ServiceJson::getString(doc, "run_id", 64, runId) && runId == id &&
        ServiceJson::getString(doc, "status", 16, status)) {
        if (status == "pending") {
            ServicesOutbox::Entry waiting = entry;
            // The attempts so far counted tries to submit. They restart at 0 with the first
            // pending answer, so that from here on they count polls.
            if (!waiting.awaitingVerdict) {
                waiting.attempts = 0;
            }
            waiting.awaitingVerdict = true;
            ++waiting.attempts;
            // Polls 1 to 120 come at the fixed interval; from the 121st on the wait is backoff(1),
            // then backoff(2) and so on, so a slow verdict costs fewer requests.
            waiting.nextAt = now() + (waiting.attempts > patientPolls
                                          ? ServicesOutbox::backoff(waiting.attempts - patientPolls, random())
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
        // Put back before retry, which finds the entry by its id. With the flag cleared, the next
        // send posts the run again, and drain may drop it again if its ticket has ended.
        outbox.put(again);
        retry(id, response);
        return;
    }
    if (response.status == 422 && ServiceJson::errorCode(response) == "too_early") {
        // Waits for what is left until notBefore: with 191 and a time of 170 that is 21 seconds.
        // The minimum of 2 applies when that moment is already past, so the run is not posted
        // again at once.
        retry(id, response, std::max(2.0, entry.notBefore - now()));
        return;
    }
    if (ServiceJson::isTransient(response) || (response.status >= 200 && response.status < 300)) {
        retry(id, response);
        return;
    }
    engine::ErrorLog::reportOnce("game services: run " + id +
                                 " was refused: " + ServiceJson::describeFailure(response));
    outbox.remove(id);
}

// Finishes a run the service has judged. A refusal is logged and the run removed; an acceptance is
// checked in full before the run is removed and the listeners hear of the score and then of each
// achievement. An acceptance that lacks a field leaves the run in the outbox, so the result is not
// lost.
void HttpGameServices::onVerdict(const std::string& id, const Json& verdict) {
    std::string status;
    ServiceJson::getString(verdict, "status", 16, status);
    if (status == "refused") {
        std::string reason, message;
        ServiceJson::getString(verdict, "reason", 64, reason);
        ServiceJson::getString(verdict, "message", 400, message);
        engine::ErrorLog::reportOnce("game services: run " + id + " was not verified (" +
                                     ServiceCodec::displayable(reason, 64) +
                                     "): " + ServiceCodec::displayable(message, 200));
        outbox.remove(id);
        return;
    }
    std::string board;
    int64_t total = 0;
    ServiceJson::Flags best;
    const rapidjson::Value* unlocked = ServiceJson::member(verdict, "achievements");
    if (!ServiceJson::getString(verdict, "leaderboard", maxNameLength, board) ||
        !ServiceJson::getInt(verdict, "total", 0, INT64_MAX, total) ||
        !ServiceJson::getFlags(verdict, "best", best) || !unlocked || !unlocked->IsArray() ||
        unlocked->Size() > 100) {
        // An acceptance that does not read as one: asked again later.
        retry(id, engine::HttpResponse{});
        return;
    }
    std::vector<std::string> achievements;
    for (const auto& a : unlocked->GetArray()) {
        // An id that does not pass is skipped by itself and does not spoil the rest of the
        // verdict.
        if (a.IsString() && ServiceCodec::isIdentifier(a.GetString(), maxNameLength, true)) {
            achievements.emplace_back(a.GetString(), a.GetStringLength());
        }
    }
    outbox.remove(id);
    notify(
        [&](GameServicesListener& l) { l.onScoreSubmitted(board, total, best.ever, best.week, best.day); });
    for (const std::string& a : achievements) {
        notify([&](GameServicesListener& l) { l.onAchievementUnlocked(a, true); });
    }
}

void HttpGameServices::onUnlockAnswer(const ServicesOutbox::Entry& sent,
                                      const engine::HttpResponse& response) {
    const std::string id = sent.id;
    const std::string achievement = sent.achievement;
    rapidjson::Document doc;
    std::string answered;
    bool newly = false;
    // The answer must name the achievement that was sent. newly is passed on as the service gave
    // it, so listeners can tell a first unlock from one already held.
    if (response.status == 200 && ServiceJson::parse(response.body, doc) &&
        ServiceJson::getString(doc, "id", maxNameLength, answered) && answered == achievement &&
        ServiceJson::getBool(doc, "newly", newly)) {
        outbox.remove(id);
        notify([&](GameServicesListener& l) { l.onAchievementUnlocked(achievement, newly); });
        return;
    }
    if (ServiceJson::isTransient(response) || (response.status >= 200 && response.status < 300)) {
        retry(id, response);
        return;
    }
    // 403: a run carries it, and the run's verdict reports it; 404: not an achievement of the service.
    outbox.remove(id);
}

void HttpGameServices::onSignOutAnswer(const ServicesOutbox::Entry& sent,
                                       const engine::HttpResponse& response) {
    const std::string id = sent.id;
    // Only a passing failure keeps the entry for another try; any other answer, whatever its
    // status, ends it.
    if (ServiceJson::isTransient(response)) {
        retry(id, response);
        return;
    }
    // Ended, or no longer a live token (401): either way nothing is left to end.
    outbox.remove(id);
}

} // namespace plugins
