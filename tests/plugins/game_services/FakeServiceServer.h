/*
 * Runs an HTTP server and a raw listening socket inside the test process, each on a thread of its
 * own, and keeps accounts, tokens, tickets, runs and saves in memory. A request first meets the
 * pre-routing handler, which counts it, notes three of its headers and applies the current fault.
 * If the fault does not answer it, the route handler checks the token where the route needs one,
 * changes the held state and answers. Handlers and the test's accessors share that state under one
 * mutex. The destructor wakes held requests first, then stops the server and joins both threads.
 */
#pragma once

// A scripted stand-in for pyrelith-server on 127.0.0.1 (a port of its own): the routes the
// client uses, with the contract's answers, and a fault that every request meets until it is
// cleared: a hang, 500, 503, a dropped connection, garbage, or an answer slower than a deadline.

#include <httplib.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fakeservice {

// Drop has no effect inside the HTTP server, which serves the request as usual; a test gets it by
// sending to dropAddress(). The other faults are applied before routing, so they hit known and
// unknown paths alike.
enum class Fault { None, Hang, Status500, Status503, Drop, Garbage, BadSchema, Slow };

class FakeServiceServer {
public:
    FakeServiceServer() {
        routes();
        // The system picks a free port, so several servers can run side by side, as one test does.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Returns from the constructor only once the server is accepting, so a test may send at
        // once.
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A listener that takes each connection and closes it unanswered: the dropped connection.
        dropSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port stays 0 and bind picks a free one; getsockname below reads back
        // which.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(dropSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t length = sizeof addr;
        ::getsockname(dropSocket, reinterpret_cast<sockaddr*>(&addr), &length);
        dropPort = ntohs(addr.sin_port);
        ::listen(dropSocket, 16);
        dropThread = std::thread([this] {
            for (;;) {
                const int client = ::accept(dropSocket, nullptr, nullptr);
                // A connection accepted while the object is being torn down is closed without
                // waiting for any data.
                if (client < 0 || stopping) {
                    if (client >= 0) {
                        ::close(client);
                    }
                    return;
                }
                // Waiting for the first bytes makes the loss come after the client has begun to
                // send, not at connect. What is read is thrown away.
                char buffer[4096];
                ::recv(client, buffer, sizeof buffer, 0);
                ::close(client);
            }
        });
    }
    ~FakeServiceServer() {
        {
            // The flag changes under the lock so that a handler between testing its condition and
            // going to sleep cannot miss the wake-up.
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        // Requests held by Hang or Slow sleep on this condition; they must be let go before the
        // server's thread can be joined.
        released.notify_all();
        server.stop();
        thread.join();
        ::shutdown(dropSocket, SHUT_RDWR);
        ::close(dropSocket);
        // The thread blocks in accept until the socket is shut down, so this join has to come
        // after that.
        dropThread.join();
    }

    /// The address the client is given; with Fault::Drop every request goes to the dropping port.
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string dropAddress() const { return "http://127.0.0.1:" + std::to_string(dropPort); }

    // Wakes requests held by Hang, which then answer 503. One held by Slow sleeps out its time
    // whatever the new fault is.
    void setFault(Fault value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            fault = value;
        }
        released.notify_all();
    }
    /// The next `count` POST /runs are stored but answered with a dropped answer (the client
    /// never hears that they arrived).
    void loseRunAnswers(int count) { lostRunAnswers = count; }

    // What the service holds, for the test to look at (under the lock).
    struct Run {
        // The ticket, score and replay are those of the latest stored POST; the replay is the text
        // as it came, not decoded.
        std::string ticket;
        int64_t score = 0;
        std::string replay;
        // Counts the stored POSTs of this run id, those with a lost answer included; a POST
        // refused with 409 is not counted.
        int submissions = 0;
    };
    // Returns a copy, so the test can read it without the lock while handlers go on.
    std::map<std::string, Run> runs() {
        std::lock_guard<std::mutex> lock(mutex);
        return runsById;
    }
    // The route is the method, a space and the path, such as "GET /api/v1/me". Requests that met a
    // fault count too, and a route never asked for gives 0.
    int requests(const std::string& route) {
        std::lock_guard<std::mutex> lock(mutex);
        return counts[route];
    }
    // One string for each request in order of arrival, its parts joined as
    // Authorization|If-Match|If-None-Match; a header not sent leaves its part empty.
    std::vector<std::string> headersOf(const std::string& route) {
        std::lock_guard<std::mutex> lock(mutex);
        return seenHeaders[route];
    }
    /// Puts a saved game in the cloud as another device would: a new version.
    int64_t writeSave(const std::string& data) {
        std::lock_guard<std::mutex> lock(mutex);
        // A version is its place in the list counted from 1, so the first save is version 1 and
        // nothing is overwritten. The text goes into JSON unescaped, so it must need no escaping,
        // as base64 does not.
        saveVersions.push_back(data);
        return static_cast<int64_t>(saveVersions.size());
    }
    std::vector<std::string> saves() {
        std::lock_guard<std::mutex> lock(mutex);
        return saveVersions;
    }
    std::set<std::string> liveTokens() {
        std::lock_guard<std::mutex> lock(mutex);
        return tokens;
    }

    // Has to exceed the client's deadline for Slow to count as a failure; the fixture's deadline
    // is 1 s. Handlers read it, so set it before the fault.
    double slowSeconds = 2.0;

private:
    void routes() {
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            // Held only until this handler returns. The route handlers lock the same non-recursive
            // mutex afterwards, so it must not stay locked past here.
            std::unique_lock<std::mutex> lock(mutex);
            const std::string route = req.method + " " + req.path;
            // Counted and noted before the fault is looked at, so a test can see requests that
            // were never served.
            ++counts[route];
            seenHeaders[route].push_back(req.get_header_value("Authorization") + "|" + req.get_header_value("If-Match") +
                                         "|" + req.get_header_value("If-None-Match"));
            switch (fault) {
            case Fault::None:
                return httplib::Server::HandlerResponse::Unhandled;
            case Fault::Hang:
                // Waiting releases the mutex, so other requests, the accessors and setFault go on
                // meanwhile.
                released.wait(lock, [this] { return stopping || fault != Fault::Hang; });
                res.status = 503;
                return httplib::Server::HandlerResponse::Handled;
            case Fault::Slow:
                // Only teardown cuts this short. Afterwards the request goes on to its route, so a
                // late POST or PUT still changes the state although its client may have given up.
                released.wait_for(lock, std::chrono::duration<double>(slowSeconds), [this] { return stopping; });
                return httplib::Server::HandlerResponse::Unhandled;
            case Fault::Status500:
                res.status = 500;
                res.set_content(R"({"error":"internal","message":"a fault of the server"})", "application/json");
                return httplib::Server::HandlerResponse::Handled;
            case Fault::Status503:
                res.status = 503;
                res.set_header("Retry-After", "1");
                res.set_content(R"({"error":"unavailable","message":"the database is unreachable"})", "application/json");
                return httplib::Server::HandlerResponse::Handled;
            case Fault::Garbage:
                // A good status with a body that is no JSON: a client that looked at the status
                // alone would take it for success.
                res.status = 200;
                res.set_content("<html>\x01\xff not json", "text/html");
                return httplib::Server::HandlerResponse::Handled;
            case Fault::BadSchema:
                // The status is the one a success would carry and the body parses as JSON, but the
                // members have wrong types or lengths, so only a check of each member can refuse
                // it.
                res.status = req.method == "POST" ? 201 : 200;
                res.set_content(R"({"player_id":7,"name":["x"],"token":"short","version":"9","data":12,"top":{}})",
                                "application/json");
                return httplib::Server::HandlerResponse::Handled;
            case Fault::Drop:
                break;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

        server.Post("/api/v1/accounts", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            // The count goes up first, so the first account is p_1, "Pilot 1", with tokenFor(1).
            const std::string token = tokenFor(++accounts);
            tokens.insert(token);
            json(res, 201, R"({"player_id":"p_)" + std::to_string(accounts) + R"(","name":"Pilot )" +
                               std::to_string(accounts) + R"(","token":")" + token + "\"}");
        });
        server.Get("/api/v1/me", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!authorised(req, res)) {
                return;
            }
            // The player is fixed as p_1 whichever live token asks; only swipe follows what the
            // settings route stored.
            json(res, 200, R"({"player_id":"p_1","name":"Pilot 1","star_balance":12,"swipe":)" + std::to_string(swipe) +
                               R"(,"best_scores":[],"total":0,"runs_accepted":0})");
        });
        server.Put("/api/v1/me/settings", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!authorised(req, res)) {
                return;
            }
            rapidjson::Document doc;
            doc.Parse(req.body.c_str());
            swipe = doc["swipe"].GetInt();
            json(res, 200, R"({"player_id":"p_1","name":"Pilot 1","star_balance":12,"swipe":)" + std::to_string(swipe) +
                               R"(,"best_scores":[],"total":0,"runs_accepted":0})");
        });
        server.Post("/api/v1/sign-out", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!authorised(req, res)) {
                return;
            }
            // authorised() has already checked the prefix, so dropping the 7 characters of "Bearer
            // " leaves exactly the stored token.
            tokens.erase(req.get_header_value("Authorization").substr(7));
            res.status = 204;
        });
        server.Post("/api/v1/tickets", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!authorised(req, res)) {
                return;
            }
            rapidjson::Document doc;
            doc.Parse(req.body.c_str());
            const int level = doc["level"].GetInt(), ship = doc["ship"].GetInt();
            // The id ends in level and ship: the third ticket, for level 0 and ship 2, is
            // "t_3_02". Tests read the last two digits to tell what a ticket was for.
            const std::string id = "t_" + std::to_string(++ticketCount) + "_" + std::to_string(level) + std::to_string(ship);
            // The seed is 1000 plus the ticket's number, so it differs from ticket to ticket. The
            // two times lie 86400 s apart, a day of validity.
            json(res, 201, R"({"ticket":")" + id + R"(","seed":)" + std::to_string(1000 + ticketCount) +
                               R"(,"level":)" + std::to_string(level) + R"(,"ship":)" + std::to_string(ship) +
                               R"(,"swipe":)" + std::to_string(swipe) +
                               R"(,"star_balance":12,"build":"0.1+test","issued_at":1767225600,"expires_at":1767312000})");
        });
        server.Post("/api/v1/runs", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!authorised(req, res)) {
                return;
            }
            rapidjson::Document doc;
            doc.Parse(req.body.c_str());
            const std::string id = doc["run_id"].GetString();
            // Makes an empty entry for a new id; its submissions of 0 is how the check below knows
            // that there is nothing to conflict with.
            Run& run = runsById[id];
            // The same id may come again only with the same ticket and replay; the score is not
            // compared.
            if (run.submissions > 0 && (run.ticket != doc["ticket"].GetString() || run.replay != doc["replay"].GetString())) {
                json(res, 409, R"({"error":"run_id_conflict","message":"another run"})");
                return;
            }
            run.ticket = doc["ticket"].GetString();
            run.score = doc["score"].GetInt64();
            run.replay = doc["replay"].GetString();
            ++run.submissions;
            // Comes after the run is stored, so the service has it while the client sees a bare
            // 502. With two answers to lose, the third POST of the run is the first to succeed.
            if (lostRunAnswers > 0) {
                --lostRunAnswers;
                res.status = 502;
                return;
            }
            // 202 for the first submission and 200 for a repeat, so a retry after a lost answer
            // gets 200.
            json(res, run.submissions == 1 ? 202 : 200, R"({"run_id":")" + id + R"(","status":"pending"})");
        });
        server.Get(R"(/api/v1/runs/([A-Za-z0-9_-]+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!authorised(req, res)) {
                return;
            }
            const std::string id = req.matches[1];
            const auto it = runsById.find(id);
            if (it == runsById.end()) {
                json(res, 404, R"({"error":"not_found","message":"no such run"})");
                return;
            }
            const std::string score = std::to_string(it->second.score);
            // A stored run is accepted at the first question, with its own score as the total. The
            // flags of "level_best" and "best" differ in "week", so a client that reports the
            // wrong set is found out.
            json(res, 200, R"({"run_id":")" + id + R"(","status":"accepted","level":0,"ship":0,"score":)" + score +
                               R"(,"level_best":{"ever":true,"week":true,"day":true},"leaderboard":"leaderboard_high_scores","total":)" +
                               score + R"(,"best":{"ever":true,"week":false,"day":true},"star_balance":15,"achievements":["achievement_bomb"]})");
        });
        server.Get(R"(/api/v1/saves/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!authorised(req, res)) {
                return;
            }
            if (saveVersions.empty()) {
                json(res, 404, R"({"error":"not_found","message":"no such save"})");
                return;
            }
            // The version in quotes, the same form the PUT route compares with If-Match.
            res.set_header("ETag", "\"" + std::to_string(saveVersions.size()) + "\"");
            json(res, 200, saveJson());
        });
        server.Put(R"(/api/v1/saves/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!authorised(req, res)) {
                return;
            }
            const std::string ifMatch = req.get_header_value("If-Match");
            // With two versions held this is "2" in its quotes, and only a PUT naming that version
            // is taken.
            const std::string current = "\"" + std::to_string(saveVersions.size()) + "\"";
            // The star means the client expects no save to exist; any version already held is then
            // a conflict.
            const bool fresh = req.get_header_value("If-None-Match") == "*";
            if ((fresh && !saveVersions.empty()) || (!fresh && ifMatch != current)) {
                // The refusal carries the current save, so the client has the cloud's copy without
                // a further GET.
                json(res, 409, R"({"error":"version_conflict","message":"moved on","current":)" + saveJson() + "}");
                return;
            }
            rapidjson::Document doc;
            doc.Parse(req.body.c_str());
            // Every name matched by the route shares this one list, and the answers always call it
            // GameSave.
            saveVersions.push_back(doc["data"].GetString());
            json(res, 200, R"({"name":"GameSave","version":)" + std::to_string(saveVersions.size()) + R"(,"updated_at":1767225600})");
        });
        server.Get(R"(/api/v1/leaderboards/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
            json(res, 200, R"({"board":"leaderboard_high_scores","period":"all","period_start":0,"players":2,
                "top":[{"rank":1,"player_id":"p_2","name":"Pilot\u0007 2","score":120400},{"rank":2,"player_id":"p_1","name":"Pilot 1","score":81000}],
                "around":[],"me":{"rank":2,"score":81000}})");
        });
        server.Get("/api/v1/achievements", [this](const httplib::Request& req, httplib::Response& res) {
            // One unlocked and one locked entry, so a test can see that only the first is shown.
            json(res, 200, R"({"achievements":[{"id":"achievement_bomb","unlocked":true,"unlocked_at":1,"source":"run"},{"id":"achievement_three_way","unlocked":false}]})");
        });
        server.Post(R"(/api/v1/achievements/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
            json(res, 403, R"({"error":"not_allowed","message":"runs carry it"})");
        });
    }

    // Always 64 characters for the numbers in use: 12 gives 62 times 'a' and then "12". Tests rely
    // on the length when they cut the Authorization value off a noted header string.
    static std::string tokenFor(int n) {
        std::string token(64, 'a');
        const std::string digits = std::to_string(n);
        token.replace(64 - digits.size(), digits.size(), digits);
        return token;
    }
    // Call with the mutex held, since it reads tokens. On failure it has already written the 401,
    // so the caller just returns.
    bool authorised(const httplib::Request& req, httplib::Response& res) {
        const std::string header = req.get_header_value("Authorization");
        // rfind from position 0 matches only at the start, so this is a prefix test; it also keeps
        // substr(7) within the string.
        if (header.rfind("Bearer ", 0) != 0 || !tokens.count(header.substr(7))) {
            json(res, 401, R"({"error":"unauthorized","message":"no live token"})");
            return false;
        }
        return true;
    }
    // Call with the mutex held and at least one version stored, as it reads the last one.
    std::string saveJson() const {
        return R"({"name":"GameSave","version":)" + std::to_string(saveVersions.size()) + R"(,"data":")" +
               saveVersions.back() + R"(","updated_at":1767225600})";
    }
    static void json(httplib::Response& res, int status, const std::string& body) {
        res.status = status;
        res.set_content(body, "application/json");
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    int dropSocket = -1;
    int dropPort = 0;
    std::thread dropThread;

    // Guards the flags, counters and containers below that handlers on the server's threads share
    // with the test.
    std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    Fault fault = Fault::None;
    // Atomic because loseRunAnswers sets it without taking the mutex.
    std::atomic<int> lostRunAnswers{0};
    int accounts = 0;
    int ticketCount = 0;
    int swipe = 0;
    std::set<std::string> tokens;
    std::map<std::string, Run> runsById;
    std::vector<std::string> saveVersions;
    std::map<std::string, int> counts;
    std::map<std::string, std::vector<std::string>> seenHeaders;
};

} // namespace fakeservice
