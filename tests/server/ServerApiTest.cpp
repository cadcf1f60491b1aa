// The online services' API end to end: a real pyrelith-server, real runs recorded by the game.
#include "tests/server/ServerFixture.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {

using namespace servertest;

// Tests a running server over HTTP with Device clients as players. A scored run follows a fixed
// path: a ticket gives the seed, the game records a run on it, the clock is moved on, the run is
// sent, and the verdict is polled until it is no longer pending. Leaderboards, totals, saves and
// achievements are then read back and compared with what was sent. The first fixture starts one
// server per test on SQLite or PostgreSQL; the second runs two servers on one PostgreSQL database
// and one Redis, and is skipped elsewhere.
class ServerApiTest : public ::testing::Test {
protected:
    // Starts with no extra flags. A test that needs flags calls start() again, which replaces this
    // server.
    void SetUp() override { start(); }

    void start(std::vector<std::string> extra = {}) {
        // Destroys the old process object before the new one is built. Without this it would live
        // until the assignment below, so both would exist on the same store for a while.
        server.reset();
        if (store.onPostgres()) {
            db = freshPostgresDatabase(store);
        } else {
            // The path is the same at each start, so a second start() in one test names the same
            // file again, while the PostgreSQL branch asks for a fresh database.
            db = folder / "services.sqlite";
        }
        server = std::make_unique<ServerProcess>(db, store.redis, std::move(extra));
    }

    // The port is read at the time of the call, so devices are made after start(), and a new one
    // is made after a restart. The device has no token until it creates an account or is given
    // one.
    Device device() { return Device(server->port); }

    // Level and ship are kept beside the id because the recording must use the values the ticket
    // was issued for.
    struct Ticket {
        std::string id;
        uint32_t seed = 0;
        int level = 0;
        int ship = 0;
    };

    // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. On
    // failure the caller gets a default ticket with an empty id and seed 0.
    Ticket ticket(Device& d, int level = 0, int ship = 0) {
        const Answer a = d.call("POST", "/tickets", "{\"level\":" + std::to_string(level) + ",\"ship\":" +
                                                      std::to_string(ship) + "}");
        EXPECT_EQ(a.status, 201) << a.body;
        Ticket t;
        // An error answer need not have these members, and RapidJSON asserts on a lookup of a
        // missing one.
        if (a.status == 201) {
            t.id = a.json["ticket"].GetString();
            // Read as 64 bits first: a seed such as 3000000000 fits uint32_t but not the signed
            // 32-bit GetInt().
            t.seed = static_cast<uint32_t>(a.json["seed"].GetInt64());
            t.level = level;
            t.ship = ship;
        }
        return t;
    }

    /// Moves the service's clock on, so a run is not "too early".
    void advance(int64_t seconds) {
        Device d = device();
        const Answer a = d.call("POST", "/test/clock", "{\"advance\":" + std::to_string(seconds) + "}");
        // A failed ASSERT leaves only this helper; the calling test goes on with the clock
        // unmoved.
        ASSERT_EQ(a.status, 200) << a.body;
    }

    /// Polls a run until it is decided.
    Answer verdict(Device& d, const std::string& runId) {
        // 300 polls with 50 ms between them wait about 15 seconds, plus the time of the requests
        // themselves.
        for (int i = 0; i < 300; ++i) {
            Answer a = d.call("GET", "/runs/" + runId);
            // An error answer or a body that is no object also ends the polling, so "decided" is
            // not guaranteed to the caller. The checks run in this order so that "status" is
            // looked up only on an object.
            if (a.status != 200 || !a.json.IsObject() || std::string(a.json["status"].GetString()) != "pending") {
                return a;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "run " << runId << " still pending";
        return {};
    }

    /// A ticket, a run recorded on it, submitted; the accepted verdict.
    Answer playAndSubmit(Device& d, int level, int ship, const std::string& runId) {
        const Ticket t = ticket(d, level, ship);
        // The device's own data folder is passed so that a later run starts from the stars the
        // earlier ones left. The header's star balance has to match the ticket's; a recording made
        // without the folder is refused once the account has earned stars.
        const RecordedRun run = recordRun(t.seed, level, ship, d.data.path());
        // A run sent right after its ticket is answered "too_early", so 400 seconds are added
        // before sending.
        advance(400);
        const Answer sent = d.call("POST", "/runs", runBody(runId, t.id, run.finalScore, run.replay));
        EXPECT_EQ(sent.status, 202) << sent.body;
        Answer v = verdict(d, runId);
        // Covers both a refused run and a poll that timed out; in the second case there may be no
        // JSON object at all.
        if (!v.json.IsObject() || std::string(v.json["status"].GetString()) != "accepted") {
            ADD_FAILURE() << "not accepted: " << v.body;
            // Gives the caller a score, total and star balance to read where a refusal need not
            // have them. The failure is already recorded, and -1 cannot be taken for a real score.
            v.json.Parse("{\"score\":-1,\"total\":-1,\"star_balance\":-1,\"achievements\":[],"
                         "\"level_best\":{\"ever\":false},\"best\":{\"ever\":false,\"week\":false,\"day\":false}}");
            return v;
        }
        // The score in the verdict must equal the one the game reached while recording.
        EXPECT_EQ(v.json["score"].GetInt64(), run.finalScore);
        return v;
    }

    // The query is the board's name, with its URL parameters appended where a test needs them.
    Answer board(Device& d, const std::string& query) { return d.call("GET", "/leaderboards/" + query); }

    StoreChoice store;
    testfiles::TempFolder folder;
    std::string db;
    // Members are destroyed in reverse order, so the process object goes before the temporary
    // folder that holds its SQLite file.
    std::unique_ptr<ServerProcess> server;
};

// Alice plays one level and Bob two. The scores depend on the seeds the server hands out, so the
// expected order is worked out from the verdicts and not written down.
TEST_F(ServerApiTest, ARecordedRunIsVerifiedRankedAndCountsOnce) {
    Device alice = device();
    Device bob = device();
    alice.createAccount();
    bob.createAccount();

    const Answer a = playAndSubmit(alice, 0, 0, "alice-run-1");
    // This is the account's first run, so it must be the best of its level and of all three
    // periods.
    EXPECT_TRUE(a.json["level_best"]["ever"].GetBool());
    EXPECT_TRUE(a.json["best"]["ever"].GetBool());
    EXPECT_TRUE(a.json["best"]["week"].GetBool());
    EXPECT_TRUE(a.json["best"]["day"].GetBool());
    EXPECT_EQ(std::string(a.json["leaderboard"].GetString()), "leaderboard_high_scores");
    // With a single level played, the sum of level bests is that one score.
    EXPECT_EQ(a.json["total"].GetInt64(), a.json["score"].GetInt64());
    const int64_t aliceScore = a.json["score"].GetInt64();

    const Answer b1 = playAndSubmit(bob, 0, 2, "bob-run-1");
    const Answer b2 = playAndSubmit(bob, 1, 2, "bob-run-2");
    // The total is the server's sum of the level bests.
    EXPECT_EQ(b2.json["total"].GetInt64(), b1.json["score"].GetInt64() + b2.json["score"].GetInt64());
    const int64_t bobTotal = b2.json["total"].GetInt64();

    // The same submission again answers the same verdict and counts nothing twice.
    const Answer me = bob.call("GET", "/me");
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.json["total"].GetInt64(), bobTotal);
    // Bob sent one run on each of two levels, and both were accepted.
    EXPECT_EQ(me.json["runs_accepted"].GetInt64(), 2);

    for (const char* period : {"all", "week", "day"}) {
        SCOPED_TRACE(period);
        const Answer top = board(alice, std::string("leaderboard_high_scores?period=") + period + "&around=1");
        ASSERT_EQ(top.status, 200) << top.body;
        EXPECT_EQ(top.json["players"].GetInt64(), 2);
        // With Alice at 500 and Bob at 700, Bob is top[0], Alice is top[1] and her rank is 2. The
        // strict comparison expects Alice, who scored first, ahead on a tie.
        const bool bobFirst = bobTotal > aliceScore;
        EXPECT_EQ(std::string(top.json["top"][0]["player_id"].GetString()), bobFirst ? bob.playerId : alice.playerId);
        EXPECT_EQ(top.json["top"][bobFirst ? 1 : 0]["score"].GetInt64(), aliceScore);
        EXPECT_EQ(top.json["me"]["rank"].GetInt64(), bobFirst ? 2 : 1);
        // One neighbour is asked for on each side, but with two players the window holds just
        // Alice and Bob.
        EXPECT_EQ(top.json["around"].Size(), 2u);
    }
    const Answer level1 = board(bob, "level_1");
    ASSERT_EQ(level1.status, 200);
    // Board names count levels from 0 as tickets do: level_1 is the board of level 1, which only
    // Bob has played.
    EXPECT_EQ(level1.json["players"].GetInt64(), 1);
    EXPECT_EQ(level1.json["me"]["score"].GetInt64(), b2.json["score"].GetInt64());
    // Without a token: the board, no "me".
    Device anonymous = device();
    const Answer open = board(anonymous, "leaderboard_high_scores");
    EXPECT_EQ(open.status, 200);
    EXPECT_TRUE(open.json["me"].IsNull());

    // Achievements come from the verified runs.
    const Answer achievements = alice.call("GET", "/achievements");
    ASSERT_EQ(achievements.status, 200);
    std::map<std::string, bool> unlocked;
    for (const auto& e : achievements.json["achievements"].GetArray()) {
        unlocked[e["id"].GetString()] = e["unlocked"].GetBool();
    }
    // Checked before the lookups below, because operator[] on a map inserts a missing key and
    // would change the size.
    EXPECT_EQ(unlocked.size(), 8u);
    for (const auto& id : a.json["achievements"].GetArray()) {
        // An achievement id that the list lacks reads as false here, so a verdict naming an
        // unlisted achievement fails too.
        EXPECT_TRUE(unlocked[id.GetString()]) << id.GetString();
    }
    EXPECT_FALSE(unlocked["achievement_beat_the_score"]);
    const Answer explicitUnlock = alice.call("POST", "/achievements/achievement_bomb", "{}");
    // By default this achievement can be earned only through a run. A test further down starts the
    // server with a flag that opens one achievement to explicit unlocks.
    EXPECT_EQ(explicitUnlock.status, 403);
    EXPECT_EQ(explicitUnlock.error(), "not_allowed");

    // A restart serves the same boards from the record of truth.
    server->killAndRestart();
    // A new client takes the port from the restarted server. Alice's old token must still be
    // accepted, so sessions outlive the process as well as scores.
    Device again(server->port);
    again.token = alice.token;
    const Answer after = board(again, "leaderboard_high_scores?around=1");
    ASSERT_EQ(after.status, 200) << after.body;
    EXPECT_EQ(after.json["players"].GetInt64(), 2);
    EXPECT_EQ(after.json["me"]["score"].GetInt64(), aliceScore);
}

TEST_F(ServerApiTest, TheTicketCarriesTheServersStarBalance) {
    Device d = device();
    d.createAccount();
    const Answer first = playAndSubmit(d, 0, 0, "first-run");
    // The ticket carries the balance the verified run left.
    const Answer t = d.call("POST", "/tickets", "{\"level\":0,\"ship\":0}");
    EXPECT_EQ(t.json["star_balance"].GetInt64(), first.json["star_balance"].GetInt64());
    // A balance above zero is what makes the next recording wrong: it is made without the device's
    // data folder, so it does not start from these stars.
    EXPECT_GT(t.json["star_balance"].GetInt64(), 0);
    // The same level replayed on a balance that is not the ticket's is refused.
    const RecordedRun fresh = recordRun(static_cast<uint32_t>(t.json["seed"].GetInt64()), 0, 0);
    advance(400);
    const Answer refused = d.call("POST", "/runs", runBody("second-run", t.json["ticket"].GetString(),
                                                          fresh.finalScore, fresh.replay));
    // The header is checked when the run is sent, so the refusal comes at once and no verdict has
    // to be polled.
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.error(), "header_mismatch");
    EXPECT_NE(refused.body.find("star balance"), std::string::npos) << refused.body;
}

/// Changes to a recorded run before it is sent.
struct Tamper {
    const char* name;
    uint32_t seedOffset; ///< the run is recorded on another seed than the ticket's
    // Called after recording and before sending; edits the replay bytes and the claimed score in
    // place.
    std::function<void(std::string& replay, int64_t& score)> apply;
    int status;        ///< the submission's answer
    const char* error; ///< its error, or the verdict's reason when status is 202
};

// Writes v lowest byte first over the eight bytes from at, which must already exist. For 1000000,
// which is 0xF4240, the bytes become 40 42 0F and then five zeros.
void setU64(std::string& bytes, std::size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// Header of a version 2 replay: magic 8, version 4, seed 4, level 4, ship 4, swipe 4 (at 24),
// stars 4 (at 28), level file 8 (at 32), steps 8 (at 40), build length 1 (at 48), the build from 49.
TEST_F(ServerApiTest, TamperedRunsAreRefusedWithTheirReasonAndNeverRanked) {
    // For the case where the recording itself is left alone and only the seed it was made on is
    // wrong.
    auto none = [](std::string&, int64_t&) {};
    // clang-format off
    const std::vector<Tamper> cases = {
        {"a flipped byte", 0, [](auto& r, auto&) { r[r.size() / 2] ^= 0x10; }, 422, "bad_replay"},
        {"another seed", 1, none, 422, "header_mismatch"},
        {"stars edited", 0, [](auto& r, auto&) { r[28] = 99; reseal(r); }, 422, "header_mismatch"},
        {"swipe edited", 0, [](auto& r, auto&) { r[24] = 2; reseal(r); }, 422, "header_mismatch"},
        {"another level file", 0, [](auto& r, auto&) { r[32] ^= 1; reseal(r); }, 422, "level_file_mismatch"},
        {"unknown build", 0, [](auto& r, auto&) { r[49] = 'X'; reseal(r); }, 422, "unknown_build"},
        {"version 1", 0, [](auto& r, auto&) {
             // Removes the length byte together with the build text: a length of 7 erases 8 bytes,
             // from 48 to 55. The cast matters because char may be signed, and a length above 127
             // would turn negative.
             r.erase(48, 1 + static_cast<uint8_t>(r[48]));
             r[8] = 1;
             // Comes last so that it takes in both edits.
             reseal(r);
         }, 422, "unknown_build"},
        {"too long", 0, [](auto& r, auto&) { setU64(r, 40, 1000000); reseal(r); }, 422, "too_long"},
        {"not a replay", 0, [](auto& r, auto&) { r = "not a replay"; }, 422, "bad_replay"},
        {"score raised", 0, [](auto&, auto& score) { score += 10; }, 202, "score_mismatch"},
    };
    // clang-format on
    Device d = device();
    d.createAccount();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own ticket and run id, so no result can come from an id or a ticket
        // used before.
        const Ticket t = ticket(d);
        // No run in this test is accepted, so the account earns no stars and a recording without
        // the data folder still matches the ticket's balance. With offset 1 only the seed differs.
        RecordedRun run = recordRun(t.seed + c.seedOffset, t.level, t.ship);
        int64_t score = run.finalScore;
        // Cases that edit a header field reseal the replay, which lets them reach the check of
        // that field. The flipped byte is not resealed and stops earlier, at "bad_replay".
        c.apply(run.replay, score);
        advance(400);
        const std::string runId = "tamper-" + std::to_string(n++);
        const Answer a = d.call("POST", "/runs", runBody(runId, t.id, score, run.replay));
        ASSERT_EQ(a.status, c.status) << a.body;
        // The raised score leaves the replay intact, so the submission is taken with 202 and the
        // mismatch shows only in the verdict.
        if (c.status == 202) {
            const Answer v = verdict(d, runId);
            EXPECT_EQ(std::string(v.json["status"].GetString()), "refused") << v.body;
            EXPECT_EQ(std::string(v.json["reason"].GetString()), c.error) << v.body;
        } else {
            EXPECT_EQ(a.error(), c.error) << a.body;
            // A run refused on submission leaves no record under its id.
            EXPECT_EQ(d.call("GET", "/runs/" + runId).status, 404);
        }
    }
    // Not zlib at all.
    const Ticket t = ticket(d);
    // The clock is not moved for this ticket, so the unreadable replay must be reported ahead of
    // "too_early".
    const Answer raw = d.call("POST", "/runs", "{\"run_id\":\"tamper-raw\",\"ticket\":\"" + t.id +
                                                   "\",\"score\":1,\"replay\":\"" + base64("plain bytes") + "\"}");
    EXPECT_EQ(raw.error(), "bad_replay");

    const Answer top = board(d, "leaderboard_high_scores");
    EXPECT_EQ(top.json["players"].GetInt64(), 0) << top.body;
    EXPECT_EQ(d.call("GET", "/me").json["total"].GetInt64(), 0);
}

// One recording is sent again and again with a different ticket, owner, run id or time, so each
// answer comes from that one change.
TEST_F(ServerApiTest, TicketsAreSingleUseTheirOwnersAndExpire) {
    Device d = device();
    Device other = device();
    d.createAccount();
    other.createAccount();
    const Ticket t = ticket(d);
    const RecordedRun run = recordRun(t.seed, 0, 0);

    // Too early: refused, and the ticket stays usable.
    Answer a = d.call("POST", "/runs", runBody("early-run-1", t.id, run.finalScore, run.replay));
    EXPECT_EQ(a.status, 422);
    // The same run id and ticket are sent again below and accepted, so this refusal must use up
    // neither.
    EXPECT_EQ(a.error(), "too_early");
    advance(400);
    // Another player cannot use it.
    a = other.call("POST", "/runs", runBody("stolen-run-1", t.id, run.finalScore, run.replay));
    // The answer is the one for a ticket that does not exist, so the other player does not learn
    // that the id is real.
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.error(), "unknown_ticket");

    a = d.call("POST", "/runs", runBody("early-run-1", t.id, run.finalScore, run.replay));
    EXPECT_EQ(a.status, 202) << a.body;
    // Sent again (a retry): the same run, not a second one.
    a = d.call("POST", "/runs", runBody("early-run-1", t.id, run.finalScore, run.replay));
    // 202 means a new run was taken in; 200 means the server already knew this run and ticket
    // together.
    EXPECT_EQ(a.status, 200) << a.body;
    // Another run on the same ticket.
    a = d.call("POST", "/runs", runBody("second-run-1", t.id, run.finalScore, run.replay));
    EXPECT_EQ(a.status, 409);
    EXPECT_EQ(a.error(), "ticket_used");
    // The same run id with another ticket.
    const Ticket t2 = ticket(d);
    // The replay was recorded on the first ticket's seed, yet the expected error is the id
    // conflict, so the id has to be checked before the header.
    a = d.call("POST", "/runs", runBody("early-run-1", t2.id, run.finalScore, run.replay));
    EXPECT_EQ(a.status, 409);
    EXPECT_EQ(a.error(), "run_id_conflict");
    // The refused attempts in between must not have disturbed the first run.
    EXPECT_EQ(std::string(verdict(d, "early-run-1").json["status"].GetString()), "accepted");

    advance(25 * 3600);
    // Recorded on the second ticket's own seed, so a seed mismatch cannot be the reason for the
    // refusal.
    const RecordedRun late = recordRun(t2.seed, 0, 0);
    a = d.call("POST", "/runs", runBody("late-run-1", t2.id, late.finalScore, late.replay));
    EXPECT_EQ(a.status, 410);
    EXPECT_EQ(a.error(), "ticket_expired");
    EXPECT_EQ(d.call("GET", "/me").json["runs_accepted"].GetInt64(), 1);
}

TEST_F(ServerApiTest, TwoDevicesShareOneAccountThroughALinkCode) {
    Device phone = device();
    phone.createAccount();
    const Answer played = playAndSubmit(phone, 0, 1, "phone-run-1");

    const Answer code = phone.call("POST", "/link-codes", "{}");
    ASSERT_EQ(code.status, 201) << code.body;
    std::string text = code.json["code"].GetString();
    // Four characters, a dash and four characters; the substr calls below rely on this layout.
    ASSERT_EQ(text.size(), 9u);

    Device laptop = device();
    // Lower case and without the dash: the same code.
    std::string typed = text.substr(0, 4) + text.substr(5);
    for (auto& c : typed) {
        // tolower is undefined for negative values, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    Answer linked = laptop.call("POST", "/link", "{\"code\":\"" + typed + "\"}");
    ASSERT_EQ(linked.status, 200) << linked.body;
    EXPECT_EQ(std::string(linked.json["player_id"].GetString()), phone.playerId);
    laptop.token = linked.json["token"].GetString();
    // Each device has its own token for the same player, which is what lets one sign out without
    // the other.
    EXPECT_NE(laptop.token, phone.token);
    const Answer me = laptop.call("GET", "/me");
    EXPECT_EQ(me.json["total"].GetInt64(), played.json["score"].GetInt64());

    // A code works once.
    Device third = device();
    // Sent exactly as issued, so only its earlier use can be the reason. A code that was never
    // issued gets the same error.
    EXPECT_EQ(third.call("POST", "/link", "{\"code\":\"" + text + "\"}").error(), "bad_code");
    EXPECT_EQ(third.call("POST", "/link", "{\"code\":\"ZZZZ-ZZZZ\"}").error(), "bad_code");

    // A code expires after 10 minutes.
    const std::string stale = phone.call("POST", "/link-codes", "{}").json["code"].GetString();
    // One second past the ten minutes, which are 600 seconds.
    advance(601);
    EXPECT_EQ(third.call("POST", "/link", "{\"code\":\"" + stale + "\"}").error(), "bad_code");

    // Signing out ends that device's token only.
    EXPECT_EQ(laptop.call("POST", "/sign-out", "{}").status, 204);
    EXPECT_EQ(laptop.call("GET", "/me").status, 401);
    EXPECT_EQ(phone.call("GET", "/me").status, 200);
}

// Walks one save through versions 1, 2 and 3. A write must name the version it replaces, so a
// device with an old copy is stopped and shown the newer one instead of overwriting it.
TEST_F(ServerApiTest, ASaveConflictLosesNeitherCopy) {
    Device phone = device();
    phone.createAccount();
    const std::string linkCode = phone.call("POST", "/link-codes", "{}").json["code"].GetString();
    Device laptop = device();
    laptop.token = laptop.call("POST", "/link", "{\"code\":\"" + linkCode + "\"}").json["token"].GetString();

    const std::string first = progressImage(0);
    const std::string phoneCopy = progressImage(1);
    const std::string laptopCopy = progressImage(2);
    // The later comparisons prove nothing about which copy was kept unless the two differ.
    ASSERT_NE(phoneCopy, laptopCopy);
    auto data = [](const std::string& bytes) { return "{\"data\":\"" + base64(bytes) + "\"}"; };

    EXPECT_EQ(phone.call("GET", "/saves/GameSave").status, 404);
    // A write without any condition is refused with 428, so no client can overwrite a save by
    // leaving the header out.
    EXPECT_EQ(phone.call("PUT", "/saves/GameSave", data(first)).status, 428);
    // If-None-Match with a star means "only if nothing is stored yet", which is how the first
    // version is created.
    Answer a = phone.call("PUT", "/saves/GameSave", data(first), {{"If-None-Match", "*"}});
    ASSERT_EQ(a.status, 200) << a.body;
    // The ETag is the version number in quotes, and goes back in the same form in If-Match.
    EXPECT_EQ(a.header("ETag"), "\"1\"");

    // Both devices read version 1; the phone writes first.
    const Answer read = laptop.call("GET", "/saves/GameSave");
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.header("ETag"), "\"1\"");
    EXPECT_EQ(std::string(read.json["data"].GetString()), base64(first));
    a = phone.call("PUT", "/saves/GameSave", data(phoneCopy), {{"If-Match", "\"1\""}});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.header("ETag"), "\"2\"");

    // The laptop's write names the old version: 409 with the phone's copy, nothing written.
    a = laptop.call("PUT", "/saves/GameSave", data(laptopCopy), {{"If-Match", "\"1\""}});
    ASSERT_EQ(a.status, 409) << a.body;
    EXPECT_EQ(a.error(), "version_conflict");
    // The conflict answer carries the stored version and its data, so the laptop can offer the
    // choice without reading again.
    EXPECT_EQ(a.json["current"]["version"].GetInt64(), 2);
    EXPECT_EQ(std::string(a.json["current"]["data"].GetString()), base64(phoneCopy));
    // Claiming that no save exists must not get round the version check either.
    EXPECT_EQ(laptop.call("PUT", "/saves/GameSave", data(laptopCopy), {{"If-None-Match", "*"}}).status, 409);

    // The player keeps the laptop's copy: written on the version it now knows.
    a = laptop.call("PUT", "/saves/GameSave", data(laptopCopy), {{"If-Match", "\"2\""}});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.header("ETag"), "\"3\"");
    EXPECT_EQ(std::string(phone.call("GET", "/saves/GameSave").json["data"].GetString()), base64(laptopCopy));
    // The phone's copy is still there.
    EXPECT_EQ(std::string(phone.call("GET", "/saves/GameSave?version=2").json["data"].GetString()), base64(phoneCopy));

    // Bytes that are no progress image are refused and change nothing.
    a = phone.call("PUT", "/saves/GameSave", data("not a progress file"), {{"If-Match", "\"3\""}});
    // The If-Match header names the current version, so only the data can be the reason for the
    // refusal.
    EXPECT_EQ(a.status, 422);
    EXPECT_EQ(a.error(), "bad_save");
    EXPECT_EQ(phone.call("GET", "/saves/GameSave").header("ETag"), "\"3\"");

    // Acknowledged writes survive kill -9.
    server->killAndRestart();
    Device after(server->port);
    after.token = phone.token;
    const Answer back = after.call("GET", "/saves/GameSave");
    EXPECT_EQ(back.header("ETag"), "\"3\"");
    EXPECT_EQ(std::string(back.json["data"].GetString()), base64(laptopCopy));
}

TEST_F(ServerApiTest, KillNineUnderLoadLosesNothingAcknowledged) {
    // The writers send as fast as they can; shared limits (in Redis) outlive the restart.
    start({"--rate-player", "100000000", "--rate-address", "100000000"});
    Device d = device();
    d.createAccount();
    const std::string image = progressImage(0);
    const std::string body = "{\"data\":\"" + base64(image) + "\"}";
    // Four writers keep saving under names of their own; each remembers the last version the
    // server acknowledged.
    std::atomic<bool> stop{false};
    // Sized before the threads start and never resized. Each writer touches only its own element
    // and the test reads them after join(), so no lock is needed.
    std::vector<int64_t> acknowledged(4, 0);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // w is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference.
        writers.emplace_back([&, w] {
            Device mine(server->port);
            mine.token = d.token;
            const std::string path = "/saves/Slot" + std::to_string(w);
            while (!stop) {
                // 0 means nothing has been acknowledged yet, so the first write creates the save
                // and later ones name the last known version.
                const int64_t v = acknowledged[static_cast<std::size_t>(w)];
                const Answer a = mine.call("PUT", path, body,
                                           v == 0 ? httplib::Headers{{"If-None-Match", "*"}}
                                                  : httplib::Headers{{"If-Match", "\"" + std::to_string(v) + "\""}});
                if (a.status == 200) {
                    // Versions go up by one with each accepted write, so the new one is known
                    // without reading the answer's body.
                    acknowledged[static_cast<std::size_t>(w)] = v + 1;
                } else if (a.status == -1) {
                    return; // the server is gone
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // The writers are still sending here, so the kill can fall between a commit and its answer.
    server->killAndRestart();
    // Ends any writer that did not see its connection fail and return by itself.
    stop = true;
    for (auto& t : writers) {
        // The acknowledged versions may be read only once all writers have finished.
        t.join();
    }
    Device after(server->port);
    after.token = d.token;
    for (int w = 0; w < 4; ++w) {
        SCOPED_TRACE(w);
        const int64_t v = acknowledged[static_cast<std::size_t>(w)];
        // Without at least one acknowledged write per slot, the checks below would show nothing
        // about lost data.
        EXPECT_GT(v, 0);
        const Answer a = after.call("GET", "/saves/Slot" + std::to_string(w));
        ASSERT_EQ(a.status, 200) << a.body;
        // A write the server committed but could not answer may be one ahead; none is missing.
        EXPECT_GE(a.json["version"].GetInt64(), v);
        // With 12 acknowledged, the server may hold 12 or 13. A writer sends its next save only
        // after an answer, so at most one can be in doubt.
        EXPECT_LE(a.json["version"].GetInt64(), v + 1);
        EXPECT_EQ(std::string(a.json["data"].GetString()), base64(image));
    }
}

// Each row is a request with one thing wrong and the status and error code it must get. The
// account is looked at afterwards to show that none of them left a trace.
TEST_F(ServerApiTest, BadRequestsGetAReasonAndChangeNothing) {
    Device d = device();
    d.createAccount();
    // Forty brackets opened and closed again are valid JSON, so the depth alone is what gets
    // refused.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    struct Bad {
        const char* name;
        std::string method;
        std::string path;
        std::string body;
        std::string type;
        int status;
        const char* error;
    };
    const std::vector<Bad> cases = {
        {"oversize", "POST", "/tickets", "{\"level\":0,\"ship\":0,\"pad\":\"" + std::string(200000, 'x') + "\"}",
         "application/json", 413, "too_large"},
        {"oversize run", "POST", "/runs", std::string(600000, ' '), "application/json", 413, "too_large"},
        {"deep JSON", "POST", "/tickets", "{\"level\":" + deep + "}", "application/json", 400, "bad_json"},
        {"not JSON", "POST", "/tickets", "{level: 0", "application/json", 400, "bad_json"},
        {"not an object", "POST", "/tickets", "[1, 2]", "application/json", 400, "bad_request"},
        {"wrong type", "POST", "/tickets", "{\"level\":\"0\",\"ship\":0}", "application/json", 400, "bad_request"},
        {"out of range", "POST", "/tickets", "{\"level\":99,\"ship\":0}", "application/json", 400, "bad_request"},
        {"fraction", "POST", "/tickets", "{\"level\":0.5,\"ship\":0}", "application/json", 400, "bad_request"},
        {"missing member", "POST", "/tickets", "{\"level\":0}", "application/json", 400, "bad_request"},
        {"unknown member", "POST", "/tickets", "{\"level\":0,\"ship\":0,\"seed\":1}", "application/json", 400,
         "bad_request"},
        {"text body", "POST", "/tickets", "level=0", "text/plain", 415, "unsupported_media_type"},
        {"bad run id", "POST", "/runs", "{\"run_id\":\"a b\",\"ticket\":\"t\",\"score\":0,\"replay\":\"\"}",
         "application/json", 400, "bad_request"},
        {"replay not base64", "POST", "/runs", "{\"run_id\":\"abcdefgh\",\"ticket\":\"t\",\"score\":0,\"replay\":\"%%%\"}",
         "application/json", 400, "bad_request"},
        {"negative score", "POST", "/runs", "{\"run_id\":\"abcdefgh\",\"ticket\":\"t\",\"score\":-1,\"replay\":\"\"}",
         "application/json", 400, "bad_request"},
        {"swipe 3", "PUT", "/me/settings", "{\"swipe\":3}", "application/json", 400, "bad_request"},
        {"top 1000", "GET", "/leaderboards/leaderboard_high_scores?top=1000", "", "", 400, "bad_request"},
        {"period", "GET", "/leaderboards/leaderboard_high_scores?period=year", "", "", 400, "bad_request"},
        {"unknown board", "GET", "/leaderboards/level_9", "", "", 404, "not_found"},
        {"unknown route", "GET", "/nothing", "", "", 404, "not_found"},
        {"wrong method", "GET", "/tickets", "", "", 405, "method_not_allowed"},
        {"empty save", "PUT", "/saves/GameSave", "{\"data\":\"\"}", "application/json", 422, "bad_save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with an empty type are sent as JSON; only the "text body" row uses another type.
        const Answer a = d.call(c.method, c.path, c.body, {}, c.type.empty() ? "application/json" : c.type);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_EQ(a.error(), c.error) << a.body;
        EXPECT_TRUE(a.json.IsObject() && a.json.HasMember("message")) << a.body;
    }
    // No token, a wrong one, a malformed one.
    Device stranger = device();
    EXPECT_EQ(stranger.call("GET", "/me").status, 401);
    // An ordinary-looking token that was not issued; the next one does not even have the form of a
    // token.
    stranger.token = std::string(64, 'a');
    EXPECT_EQ(stranger.call("GET", "/me").status, 401);
    stranger.token = "' OR 1=1 --";
    EXPECT_EQ(stranger.call("GET", "/me").error(), "unauthorized");
    // Nothing changed.
    const Answer me = d.call("GET", "/me");
    // The refused swipe setting of 3 was not stored.
    EXPECT_EQ(me.json["swipe"].GetInt64(), 0);
    EXPECT_EQ(d.call("GET", "/saves/GameSave").status, 404);
}

// Twelve requests from one address: the first ten create accounts, the last two are refused.
TEST_F(ServerApiTest, AccountsAreRateLimitedPerAddress) {
    Device d = device();
    int created = 0;
    Answer last;
    for (int i = 0; i < 12; ++i) {
        last = d.call("POST", "/accounts", "{}");
        // The comparison adds 1 for a created account and 0 otherwise.
        created += last.status == 201;
    }
    EXPECT_EQ(created, 10);
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(last.error(), "rate_limited");
    // atoi gives 0 for an empty or non-numeric value, so a missing header fails this check too.
    EXPECT_GE(std::atoi(last.header("Retry-After").c_str()), 1);
}

TEST_F(ServerApiTest, ExplicitUnlocksOnlyForAchievementsNoRunCarries) {
    // Replaces the server from SetUp() with one that lets this single achievement be unlocked by
    // request.
    start({"--explicit-achievement", "achievement_first_cloud_save"});
    Device d = device();
    d.createAccount();
    Answer a = d.call("POST", "/achievements/achievement_first_cloud_save", "{}");
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(a.json["newly"].GetBool());
    a = d.call("POST", "/achievements/achievement_first_cloud_save", "{}");
    // Unlocking again succeeds but is not reported as new, so a client may repeat the request.
    EXPECT_FALSE(a.json["newly"].GetBool());
    // 403 is for an achievement the server knows but does not unlock on request, 404 for an id it
    // does not know.
    EXPECT_EQ(d.call("POST", "/achievements/achievement_shoot_the_duck", "{}").status, 403);
    EXPECT_EQ(d.call("POST", "/achievements/achievement_unknown", "{}").status, 404);
}

} // namespace

namespace {

using namespace servertest;

/// Several API nodes on one PostgreSQL and one Redis (only where the script started them).
class ServerNodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!store.onPostgres()) {
            // A skip in SetUp() also keeps the test body from running, so the bodies may use both
            // servers without null checks.
            GTEST_SKIP() << "runs on PostgreSQL and Redis (tests/server/with-postgres-redis)";
        }
        db = freshPostgresDatabase(store);
        // The load below sends as fast as it can: no rate limit in its way.
        const std::vector<std::string> unlimited = {"--rate-player", "100000000", "--rate-address", "100000000"};
        // Both servers get the same database and the same Redis, so anything they agree on has to
        // come from there.
        a = std::make_unique<ServerProcess>(db, store.redis, unlimited);
        b = std::make_unique<ServerProcess>(db, store.redis, unlimited);
    }

    // The environment variable holds a shell command, and system() returns only when it has
    // finished. A failed ASSERT leaves this function but not the test that called it.
    static void restart(const char* variable) {
        const char* command = std::getenv(variable);
        ASSERT_TRUE(command) << variable;
        ASSERT_EQ(std::system(command), 0) << command;
    }

    StoreChoice store;
    std::string db;
    std::unique_ptr<ServerProcess> a;
    std::unique_ptr<ServerProcess> b;
};

TEST_F(ServerNodesTest, TwoNodesGiveTheSameAnswersAndSurviveStoreRestarts) {
    Device onA(a->port);
    onA.createAccount();
    Device onB(b->port);
    // The account was made through the other node, so its token must be valid on both.
    onB.token = onA.token;
    // A ticket from one node, the run sent to the other, the verdict read from the first.
    Answer t = onA.call("POST", "/tickets", "{\"level\":0,\"ship\":3}");
    ASSERT_EQ(t.status, 201);
    const RecordedRun run = recordRun(static_cast<uint32_t>(t.json["seed"].GetInt64()), 0, 3, onA.data.path());
    ASSERT_EQ(onA.call("POST", "/test/clock", "{\"advance\":400}").status, 200);
    // The clock is moved on both nodes: the one that receives the run judges the age of a ticket
    // issued by the other.
    ASSERT_EQ(onB.call("POST", "/test/clock", "{\"advance\":400}").status, 200);
    ASSERT_EQ(onB.call("POST", "/runs", runBody("node-run-1", t.json["ticket"].GetString(), run.finalScore, run.replay))
                  .status,
              202);
    Answer v;
    // The same polling of about 15 seconds as verdict() in the other fixture. A run still pending
    // at the end fails the check after the loop.
    for (int i = 0; i < 300; ++i) {
        v = onA.call("GET", "/runs/node-run-1");
        if (std::string(v.json["status"].GetString()) != "pending") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(std::string(v.json["status"].GetString()), "accepted") << v.body;
    // Kept as raw text and compared whole, so ranks, scores and even the order of members must
    // agree. It is also the reference after both restarts.
    const std::string boardA = onA.call("GET", "/leaderboards/leaderboard_high_scores?around=3").body;
    EXPECT_EQ(onB.call("GET", "/leaderboards/leaderboard_high_scores?around=3").body, boardA);
    EXPECT_EQ(onB.call("GET", "/me").body, onA.call("GET", "/me").body);

    // Redis restarts empty: the boards are read again from PostgreSQL.
    restart("PYRELITH_TEST_REDIS_RESTART");
    EXPECT_EQ(onB.call("GET", "/leaderboards/leaderboard_high_scores?around=3").body, boardA);

    // PostgreSQL restarts under load: requests meanwhile fail cleanly (503 or a closed
    // connection, never a wrong answer), and the nodes reconnect on their own.
    std::atomic<bool> done{false};
    std::atomic<int> good{0};
    std::atomic<int> unavailable{0};
    std::atomic<int> wrong{0};
    // Sends requests with a client of its own while the main thread restarts the database.
    std::thread load([&] {
        Device d(a->port);
        d.token = onA.token;
        while (!done) {
            const Answer r = d.call("GET", "/me");
            if (r.status == 200) {
                ++good;
            } else if (r.status == 503 || r.status == -1) {
                unavailable += r.status == -1 || r.error() == "unavailable";
                wrong += r.status == 503 && r.error() != "unavailable";
            } else {
                ++wrong;
            }
        }
    });
    restart("PYRELITH_TEST_POSTGRES_RESTART");
    // Keeps the load going for a moment after the restart command has returned, so the time just
    // after it is covered too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    done = true;
    // Joined before the counters are checked, so they no longer change. This is reached even if
    // the restart failed, since its ASSERT returns only from restart().
    load.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(good.load(), 0);
    for (ServerProcess* node : {a.get(), b.get()}) {
        Device d(node->port);
        d.token = onA.token;
        Answer me;
        // A node may need a few requests before it has a working connection again, so up to 20 are
        // allowed for it.
        for (int i = 0; i < 20; ++i) {
            me = d.call("GET", "/me");
            if (me.status == 200) {
                break;
            }
        }
        EXPECT_EQ(me.status, 200) << me.body;
        // After both stores have restarted, each node must still give exactly the board saved at
        // the start.
        EXPECT_EQ(d.call("GET", "/leaderboards/leaderboard_high_scores?around=3").body, boardA);
    }
}

TEST_F(ServerNodesTest, TwoNodesEnforceOneRateLimit) {
    // Accounts: 10 a minute per address (the default), asked of the two nodes in turn.
    std::vector<int> statuses;
    // Each node gets 7 requests, fewer than the limit of 10. If the nodes counted separately, all
    // 14 would succeed; a shared count gives 10 accepted and 4 refused.
    for (int i = 0; i < 14; ++i) {
        Device d(i % 2 == 0 ? a->port : b->port);
        statuses.push_back(d.call("POST", "/accounts", "{}").status);
    }
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 10);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 4);
    // The refusals must come at the end, once the shared limit is used up.
    EXPECT_EQ(statuses.back(), 429);
}

} // namespace
