/*
 * Drives HttpGameServices over real local sockets against the scripted server and checks both
 * ends: what the listener was told and what the server holds. The fixture steps engine frames
 * until a condition holds, since answers reach the listener as frames pass. Its clock is real time
 * plus an offset, so tests skip back-offs and run lengths by raising the offset instead of
 * sleeping. Restarting rebuilds the backend on the same data folder, which shows what was kept on
 * disk. The last test checks the base64 codec alone, with no fixture.
 */
#include "plugins/game_services/HttpGameServices.h"

#include "engine/platform/FileUtils.h"
#include "engine/scene/Scene.h"
#include "plugins/game_services/GameServicesListener.h"
#include "plugins/game_services/NativeHttpTransport.h"
#include "plugins/game_services/ServiceCodec.h"
#include "plugins/game_services/ServicesOutbox.h"
#include "tests/plugins/game_services/FakeServiceServer.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

using fakeservice::Fault;
using plugins::HttpGameServices;
using plugins::ServicesOutbox;

// Keeps the callbacks in order of arrival. Tests wait for a list to fill and clear it before the
// next step, so that an old entry cannot satisfy a new wait.
struct Recorder : plugins::GameServicesListener {
    void onConnectionStatusChanged(int status) override { statuses.push_back(status); }
    void onScoreSubmitted(const std::string& board, int64_t score, bool ever, bool week, bool day) override {
        // A score reads as board, score and the flags that are set, such as
        // "leaderboard_high_scores 26000 ever day", so one comparison covers them all.
        scores.push_back(board + " " + std::to_string(score) + (ever ? " ever" : "") + (week ? " week" : "") +
                         (day ? " day" : ""));
    }
    void onAchievementUnlocked(const std::string& name, bool newly) override { achievements.push_back(name); }
    void onGameSaved(bool success, const std::string& error) override { saves.push_back({success, error}); }
    void onGameLoaded(const plugins::SavedGame* game, const std::string& error) override {
        // A null game becomes nullopt, which keeps "no game" apart from a game of zero bytes.
        loads.push_back({game ? std::optional<std::vector<uint8_t>>(game->bytes) : std::nullopt, error});
    }
    void onSavedGameConflict(const plugins::SavedGame& device, const plugins::SavedGame& cloud) override {
        // The device's bytes come first and the cloud's second; the conflict test compares the
        // pair in that order.
        conflicts.push_back({device.bytes, cloud.bytes});
    }

    struct Save {
        bool success;
        std::string error;
    };
    struct Load {
        std::optional<std::vector<uint8_t>> bytes;
        std::string error;
    };
    std::vector<int> statuses;
    std::vector<std::string> scores;
    std::vector<std::string> achievements;
    std::vector<Save> saves;
    std::vector<Load> loads;
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> conflicts;
};

/// The service's transport, or one to a port that drops every connection, under the same address.
class SwitchedTransport : public engine::HttpTransport {
public:
    SwitchedTransport(const std::string& good, const std::string& dropping, bool* drop)
        : good(good), dropping(dropping), drop(drop) {}
    // The flag is read at each send, so a switch affects the next request while those under way
    // end on the transport they began on.
    void send(engine::HttpRequest request, Done done) override {
        (*drop ? dropping : good).send(std::move(request), std::move(done));
    }
    // Compressing does not depend on the connection, so the good transport does it even while
    // requests are dropped.
    void compress(std::vector<uint8_t> bytes, std::function<void(std::vector<uint8_t>)> done) override {
        good.compress(std::move(bytes), std::move(done));
    }
    // Both are polled whatever the flag says, or a request sent before a switch would never report
    // back.
    void poll() override {
        good.poll();
        dropping.poll();
    }
    std::size_t pending() const override { return good.pending() + dropping.pending(); }
    // Gives the good address in both states, so switching to the dropping port does not look like
    // a change of service.
    std::string describe() const override { return good.describe(); }

private:
    plugins::NativeHttpTransport good;
    plugins::NativeHttpTransport dropping;
    // Not owned: it points at the fixture's flag, which must outlive the transport.
    bool* drop;
};

// Gives each test a fresh harness, server and backend. Faults, clock and restarts go through its
// helpers, so a test should use setFault here rather than the server's own.
class HttpServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.run(engine::Scene::create());
        restart();
    }
    // The backend goes first, while the server, the recorder and the clock its callbacks use still
    // exist; some of those members are declared after it and would be destroyed before it.
    void TearDown() override { service.reset(); }

    /// A new start of the app: the backend made again and its files read back.
    void restart() {
        // Needed before the assignment, which would otherwise build the new backend while the old
        // one still lives on the same folder.
        service.reset();
        service = std::make_unique<HttpGameServices>(
            std::make_unique<SwitchedTransport>(server.address(), server.dropAddress(), &dropping));
        // Shorter than the server's slowSeconds of 2, so a slow answer comes too late.
        service->setDeadline(1.0);
        service->setClock([this] { return clockNow(); });
        // The least jitter, which makes each back-off predictable.
        service->setRandom([] { return 0.0; });
        // Title and lines go into one flat list, title first, so a test can compare the whole
        // overlay at once.
        service->setPresenter([this](const std::string& title, const std::vector<std::string>& lines) {
            presented.push_back(title);
            for (const auto& line : lines) {
                presented.push_back(line);
            }
        });
        service->init();
        service->setListener(&recorder);
    }
    // Drop is done by the transport and the rest by the server. Each call sets both, so a new
    // fault replaces the old one wherever it was applied.
    void setFault(Fault fault) {
        dropping = fault == Fault::Drop;
        server.setFault(fault == Fault::Drop ? Fault::None : fault);
    }
    /// Frames until `done` or `seconds` of real time pass; each frame is a few milliseconds.
    template <class Pred> bool until(Pred done, double seconds = 5.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The frame comes before the check, so even a condition that already holds costs one
            // frame.
            harness.stepFrames(1);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A last look after the time is up, for a condition that came true during the final sleep.
        return done();
    }
    // Gives up quietly after the 5 s of until(), so a test must still check the state it needs.
    void settle() {
        until([this] { return service->busy() == 0; });
        harness.stepFrames(2);
    }
    void signIn() {
        service->signIn(true);
        // A failed ASSERT in a helper leaves only the helper; the test itself runs on.
        ASSERT_TRUE(until([this] { return !recorder.statuses.empty(); }));
        ASSERT_EQ(recorder.statuses.back(), plugins::GameServicesListener::statusConnected);
        // Cleared so that the next wait on statuses sees only what comes later.
        recorder.statuses.clear();
    }
    /// The service's wall clock: real time, moved on by `now` when a test skips a wait.
    double clockNow() const {
        // Raising `now` by 120 makes the clock jump two minutes at once, and it keeps ticking in
        // real time from there.
        return now + std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    std::string folder() const { return harness.writablePath() + "/" + HttpGameServices::folderName + "/"; }
    /// The ticket of level 0, ship 2, asked as the game asks before a level.
    std::optional<plugins::RunTicket> takeTicket() {
        service->requestRunTickets(0, 0);
        // Waits until four ticket requests were seen and none is under way. The server counts from
        // its start, so the number fits the first call in a test.
        until([this] { return server.requests("POST /api/v1/tickets") >= 4 && service->busy() == 0; });
        harness.stepFrames(1);
        auto ticket = service->takeRunTicket(0, 2);
        EXPECT_FALSE(service->takeRunTicket(0, 2).has_value()) << "a ticket is taken once";
        return ticket;
    }
    void submitRun(const std::vector<uint8_t>& replay, int64_t score) {
        const auto ticket = takeTicket();
        ASSERT_TRUE(ticket.has_value());
        // The run is given a length of 0 s, so the 1.5 s added below is enough for it to be due.
        service->submitRun(*ticket, score, replay, 0.0);
        harness.stepFrames(2);
        // A run is submitted no sooner than it lasted, with a second for the clocks.
        now += 1.5;
    }

    testsupport::EngineHarness harness;
    fakeservice::FakeServiceServer server;
    bool dropping = false;
    // Rebuilt by restart(), so a test must not keep references into it, such as outbox entries,
    // across one.
    std::unique_ptr<HttpGameServices> service;
    Recorder recorder;
    std::vector<std::string> presented;
    // The same moment as the fake's "issued_at", so tickets start out valid, and they last a day;
    // the jumps made in these tests stay far below that.
    double now = 1'767'225'600.0;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

TEST_F(HttpServicesTest, AnAccountIsMadeOnceAndItsTokenStaysPrivate) {
    signIn();
    EXPECT_EQ(service->getPlayerName(), "Pilot 1");
    struct stat st {};
    ASSERT_EQ(::stat((folder() + "account.json").c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    restart();
    // True before any request is made, so the account was read back from the file.
    EXPECT_TRUE(service->isSignedIn());
    signIn();
    EXPECT_EQ(server.requests("POST /api/v1/accounts"), 1);
    // One GET over two sign-ins: the first made the account and asked nothing more, the second
    // checked the stored token with it.
    EXPECT_EQ(server.requests("GET /api/v1/me"), 1);
    // Without the player's say a device with no account does not make one.
    std::filesystem::remove(folder() + "account.json");
    restart();
    // False stands for no consent from the player: the sign-in ends in an error status, and the
    // account count below stays at 1.
    service->signIn(false);
    ASSERT_TRUE(until([this] { return !recorder.statuses.empty(); }));
    EXPECT_EQ(recorder.statuses.back(), plugins::GameServicesListener::statusConnectionError);
    EXPECT_EQ(server.requests("POST /api/v1/accounts"), 1);
}

TEST_F(HttpServicesTest, ATokenTheServiceEndedIsForgottenAndAnotherServiceNeverSeesIt) {
    signIn();
    const std::string token = *server.liveTokens().begin();
    service->signOut();
    // An empty set shows that the request reached the server and ended the token there, not just
    // on the device.
    ASSERT_TRUE(until([this] { return server.liveTokens().empty(); }));
    EXPECT_FALSE(service->isSignedIn());
    EXPECT_FALSE(std::filesystem::exists(folder() + "account.json"));
    EXPECT_EQ(recorder.statuses, (std::vector<int>{plugins::GameServicesListener::statusDisconnected}));
    recorder.statuses.clear();

    signIn();
    // The same data folder pointed at another service: nothing of this account is sent there.
    fakeservice::FakeServiceServer other;
    service = std::make_unique<HttpGameServices>(std::make_unique<plugins::NativeHttpTransport>(other.address()));
    service->init();
    service->setListener(&recorder);
    // The account file is still in the folder, but it belongs to the first server's address, so it
    // is not taken up here.
    EXPECT_FALSE(service->isSignedIn());
    service->signIn(false);
    ASSERT_TRUE(until([this] { return !recorder.statuses.empty(); }));
    // The status alone would not prove it; a count of 0 shows that the stored token was not tried
    // on the other server.
    EXPECT_EQ(other.requests("GET /api/v1/me"), 0);
}

TEST_F(HttpServicesTest, ARankedRunIsSubmittedAndItsVerdictReported) {
    signIn();
    const std::vector<uint8_t> replay(3000, 7);
    submitRun(replay, 26000);
    ASSERT_TRUE(until([this] { return !recorder.scores.empty(); }));
    // There is no "week" because the fake's "best" has it false, while "level_best" has all three
    // set; this pins which set is reported.
    EXPECT_EQ(recorder.scores, (std::vector<std::string>{"leaderboard_high_scores 26000 ever day"}));
    EXPECT_EQ(recorder.achievements, (std::vector<std::string>{"achievement_bomb"}));
    const auto runs = server.runs();
    ASSERT_EQ(runs.size(), 1u);
    const auto& run = runs.begin()->second;
    // The last two digits of the ticket are its level and ship, so "02" is level 0 and ship 2, the
    // pair takeTicket asked for.
    EXPECT_EQ(run.ticket.substr(run.ticket.size() - 2), "02");
    // The replay travels zlib-compressed in base64 and comes back whole.
    const auto packed = plugins::ServiceCodec::decodeBase64(run.replay, 1 << 20);
    ASSERT_TRUE(packed.has_value());
    std::vector<uint8_t> inflated(replay.size());
    // Holds the room in the buffer going in and the bytes written coming out; a replay that came
    // back longer than it was sent would fail with an error, not overrun.
    uLongf size = inflated.size();
    ASSERT_EQ(::uncompress(inflated.data(), &size, packed->data(), packed->size()), Z_OK);
    EXPECT_EQ(inflated, replay);
    EXPECT_TRUE(service->getOutbox().empty());
}

TEST_F(HttpServicesTest, OfflineRunsWaitInTheOutboxAcrossARestartAndDrainOnceTheServiceAnswers) {
    signIn();
    // Taken before the fault is set, since a ticket can only come from a service that answers.
    const auto ticket = takeTicket();
    ASSERT_TRUE(ticket.has_value());
    setFault(Fault::Drop);
    // Played on: the run is kept, however often the service is not there.
    service->submitRun(*ticket, 1200, std::vector<uint8_t>(500, 1), 30.0);
    for (int i = 0; i < 3; ++i) {
        // 120 s passes the run's 30 s in the first round and the back-off of a second or so in the
        // later ones, so each round allows another attempt.
        now += 120;
        const int attempts = i + 1;
        ASSERT_TRUE(until([&] {
            return service->getOutbox().getEntries().size() == 1 && service->getOutbox().getEntries()[0].attempts == attempts;
        }));
    }
    // The dropping port belongs to a bare socket, so nothing sent there can reach the stored runs.
    EXPECT_TRUE(server.runs().empty());
    EXPECT_TRUE(recorder.scores.empty());

    restart();
    // The entry was read back from disk, as the backend that queued it is gone.
    ASSERT_EQ(service->getOutbox().getEntries().size(), 1u);
    EXPECT_EQ(service->getOutbox().getEntries()[0].kind, ServicesOutbox::Kind::Run);
    setFault(Fault::None);
    // More than the longest back-off of 300 s, so the run is due however often it has failed.
    now += 600;
    ASSERT_TRUE(until([this] { return !recorder.scores.empty(); }));
    EXPECT_EQ(recorder.scores[0], "leaderboard_high_scores 1200 ever day");
    // One run in spite of the failed attempts and the restart: the retries made no second entry.
    EXPECT_EQ(server.runs().size(), 1u);
    EXPECT_TRUE(service->getOutbox().empty());
}

TEST_F(HttpServicesTest, ARunIsNotSubmittedSoonerThanItLasted) {
    signIn();
    const auto ticket = takeTicket();
    ASSERT_TRUE(ticket.has_value());
    service->submitRun(*ticket, 700, std::vector<uint8_t>(100, 2), 90.0);
    // The run lasted 90 s and the clock has hardly moved, so the backend goes idle without sending
    // it.
    settle();
    EXPECT_TRUE(server.runs().empty());
    // 95 s is past the 90 s of the run and the extra second, so it is now due.
    now += 95;
    ASSERT_TRUE(until([this] { return !recorder.scores.empty(); }));
}

TEST_F(HttpServicesTest, EveryKindOfFailingServiceEndsEachWaitWithinTheDeadline) {
    signIn();
    const std::vector<uint8_t> progress = {1, 2, 3};
    const Fault faults[] = {Fault::Hang, Fault::Status500, Fault::Status503, Fault::Drop, Fault::Garbage,
                            Fault::BadSchema, Fault::Slow};
    for (Fault fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault));
        // Assigned in place: the backend keeps its pointer to this same object and goes on writing
        // to it.
        recorder = Recorder{};
        setFault(fault);
        const auto start = std::chrono::steady_clock::now();
        // The four calls start together without a frame between them, so their waits can overlap.
        service->signIn(true);
        service->saveGame("GameSave", progress.data(), progress.size());
        service->loadGame("GameSave");
        service->showLeaderboard("leaderboard_high_scores");
        ASSERT_TRUE(until([this] {
            return !recorder.statuses.empty() && !recorder.saves.empty() && !recorder.loads.empty() && !presented.empty();
        }));
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Four deadlines in a row would take 4 s, so this limit also shows that the calls do not
        // wait for one another.
        EXPECT_LT(waited, 2.5) << "the deadline is 1 s";
        EXPECT_EQ(recorder.statuses.back(), plugins::GameServicesListener::statusConnectionError);
        EXPECT_FALSE(recorder.saves.back().success);
        EXPECT_FALSE(recorder.loads.back().bytes.has_value());
        // A failure has to carry an error text; an empty one with no game means that there is no
        // cloud copy.
        EXPECT_FALSE(recorder.loads.back().error.empty());
        EXPECT_EQ(presented.back(), "The online service could not be reached");
        // Not part of the recorder, so it needs clearing here, or the next round would find the
        // old message and not wait.
        presented.clear();
        // What could not be sent is kept, and the token was not given up over a failure.
        ASSERT_NE(service->getOutbox().find("save:GameSave"), nullptr);
        EXPECT_TRUE(service->isSignedIn());
        setFault(Fault::None);
    }
    // Once it answers again, the kept save goes through unasked.
    now += 400;
    // The 400 s just added exceed the longest back-off of 300 s, so the save is due whatever its
    // number of attempts.
    ASSERT_TRUE(until([this] { return service->getOutbox().empty(); }));
    EXPECT_EQ(server.saves().back(), plugins::ServiceCodec::encodeBase64(progress));
}

TEST_F(HttpServicesTest, ALostAnswerIsResubmittedUnderTheSameRunIdAndCountsOnce) {
    signIn();
    // The server stores these two submissions but answers 502, so the client cannot know that they
    // arrived.
    server.loseRunAnswers(2);
    submitRun(std::vector<uint8_t>(800, 3), 5000);
    // Each lost answer waits its back-off before the same submission goes again.
    for (int attempts = 1; attempts <= 2; ++attempts) {
        ASSERT_TRUE(until([&] {
            return service->busy() == 0 && !service->getOutbox().empty() &&
                   service->getOutbox().getEntries()[0].attempts == attempts;
        }));
        EXPECT_TRUE(recorder.scores.empty());
        // The waits after the first and second failures are 1 s and 2 s at the least jitter, so 10
        // s covers either.
        now += 10;
    }
    ASSERT_TRUE(until([this] { return !recorder.scores.empty(); }));
    ASSERT_EQ(recorder.scores.size(), 1u);
    const auto runs = server.runs();
    ASSERT_EQ(runs.size(), 1u);
    // Two submissions with lost answers and one answered, all under one id; a new id for each
    // retry would have left three runs.
    EXPECT_EQ(runs.begin()->second.submissions, 3);
}

TEST_F(HttpServicesTest, BackOffDoublesWithJitterUpToItsCapAndHonoursRetryAfter) {
    // The cases fit a base of 2 to the power of attempts, held at 150 s, times 1 plus random: 3
    // attempts at 0.5 give 8 times 1.5, which is 12 s. With 8 attempts the base of 256 is cut to
    // 150, and the longest wait is 300 s. A negative count acts as 0.
    struct Case {
        int attempts;
        double random;
        double wait;
    };
    const Case cases[] = {{0, 0.0, 1.0},  {0, 0.999999, 2.0}, {1, 0.0, 2.0},    {3, 0.5, 12.0},
                          {7, 0.0, 128.0}, {8, 0.0, 150.0},   {40, 1.0, 300.0}, {-3, 0.0, 1.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(ServicesOutbox::backoff(c.attempts, c.random), c.wait, 1e-3) << c.attempts << " " << c.random;
    }
    signIn();
    setFault(Fault::Status503);
    service->unlockAchievement("achievement_bomb");
    std::vector<double> waits;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(until([&] {
            const auto* e = service->getOutbox().find("unlock:achievement_bomb");
            // Waiting for idle as well means that the failure has been handled and nextAt is the
            // new time.
            return e && e->attempts == i + 1 && service->busy() == 0;
        }));
        // What is left of the wait, so it comes out slightly short by the time since the failure;
        // the tolerance of 0.2 s is for that.
        const double wait = service->getOutbox().find("unlock:achievement_bomb")->nextAt - clockNow();
        waits.push_back(wait);
        // Moves the clock exactly to the due time, so the next attempt follows without real
        // waiting.
        now += wait;
    }
    // 1 s, 2 s, 4 s, 8 s at the least jitter; the service's Retry-After (1 s) never shortens them.
    const double expected[] = {1.0, 2.0, 4.0, 8.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(waits[i], expected[i], 0.2) << i;
    }
}

TEST_F(HttpServicesTest, ADamagedOutboxIsKeptAsideWholeAndTheGameGoesOn) {
    signIn();
    setFault(Fault::Status503);
    service->unlockAchievement("achievement_bomb");
    // The request has failed by now and its entry stays queued, which gives the test a real file
    // to damage.
    settle();
    ASSERT_FALSE(service->getOutbox().empty());
    const std::string path = folder() + ServicesOutbox::fileName;
    struct Damage {
        const char* what;
        std::function<std::string(std::string)> apply;
    };
    // The first two change the text under its old seal. The last two carry a proper seal over
    // contents that must be refused, so a check of the seal alone would let them through.
    const Damage damages[] = {
        {"a flipped byte", [](std::string text) { text[text.size() / 3] ^= 0x20; return text; }},
        {"cut short", [](std::string text) { return text.substr(0, text.size() / 2); }},
        {"resealed nonsense", [](std::string) { return plugins::SealedJsonFile::seal(R"({"version":1,"entries":[{"id":1}]})"); }},
        {"resealed unknown member", [](std::string) {
             return plugins::SealedJsonFile::seal(R"({"version":1,"entries":[],"extra":true})");
         }},
    };
    std::ifstream in(path, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int kept = 0;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        const std::string bad = damage.apply(good);
        // The temporary stream closes at the end of the statement, so the damaged file is fully
        // written before the restart reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
        restart();
        EXPECT_TRUE(service->getOutbox().empty());
        ++kept;
        // The first copy ends in ".corrupt" and the later ones in ".corrupt.2", ".corrupt.3" and
        // ".corrupt.4", so no copy replaces an earlier one.
        const std::string aside = path + ".corrupt" + (kept > 1 ? "." + std::to_string(kept) : "");
        EXPECT_EQ(service->getOutbox().getKeptAside(), aside);
        std::ifstream copy(aside, std::ios::binary);
        // Compared byte for byte: the damaged file is set aside as it was, not repaired or cut.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>()), bad);
        // The account has its own file, so losing the outbox does not sign the player out.
        EXPECT_TRUE(service->isSignedIn());
    }
    // A fresh outbox works on.
    service->unlockAchievement("achievement_three_way");
    EXPECT_NE(service->getOutbox().find("unlock:achievement_three_way"), nullptr);
}

TEST_F(HttpServicesTest, ASaveOverACloudCopyAnotherDeviceChangedIsPutToThePlayerAndNothingIsLost) {
    signIn();
    const std::vector<uint8_t> other = {9, 9, 9};
    server.writeSave(plugins::ServiceCodec::encodeBase64(other));
    const std::vector<uint8_t> mine = {1, 2, 3, 4};
    // This device knows of no cloud copy: its save asks for none and meets the other device's.
    service->saveGame("GameSave", mine.data(), mine.size());
    ASSERT_TRUE(until([this] { return !recorder.conflicts.empty(); }));
    // A conflict is not reported as a finished save; that callback waits until the player has
    // chosen.
    EXPECT_TRUE(recorder.saves.empty());
    EXPECT_EQ(recorder.conflicts[0], std::make_pair(mine, other));
    // "Bearer " and the 64-character token make 71 characters, so the rest is the two save
    // headers: no If-Match, and a star for If-None-Match.
    EXPECT_EQ(server.headersOf("PUT /api/v1/saves/GameSave").back().substr(71), "||*");

    // Kept: written over version 1, which the service keeps.
    service->resolveSavedGameConflict("GameSave", true);
    ASSERT_TRUE(until([this] { return !recorder.saves.empty(); }));
    EXPECT_TRUE(recorder.saves.back().success);
    // The other device's copy stays as version 1 and this device's becomes version 2.
    EXPECT_EQ(server.saves(), (std::vector<std::string>{plugins::ServiceCodec::encodeBase64(other),
                                                        plugins::ServiceCodec::encodeBase64(mine)}));
    EXPECT_EQ(server.headersOf("PUT /api/v1/saves/GameSave").back().substr(71), "|\"1\"|");

    // Another device writes again; this one takes the cloud's copy this time.
    const std::vector<uint8_t> third = {7, 7};
    // Becomes version 3 while this device still knows version 2, so its next save has to conflict.
    server.writeSave(plugins::ServiceCodec::encodeBase64(third));
    service->saveGame("GameSave", mine.data(), mine.size());
    ASSERT_TRUE(until([this] { return recorder.conflicts.size() == 2; }));
    // False takes the cloud's copy, which arrives through the load callback and not as a save.
    service->resolveSavedGameConflict("GameSave", false);
    ASSERT_TRUE(until([this] { return !recorder.loads.empty(); }));
    ASSERT_TRUE(recorder.loads.back().bytes.has_value());
    EXPECT_EQ(*recorder.loads.back().bytes, third);
    EXPECT_TRUE(service->getOutbox().empty());
    // Still three versions: taking the cloud's copy wrote nothing.
    EXPECT_EQ(server.saves().size(), 3u);

    // The version taken is the one the next save names.
    service->saveGame("GameSave", mine.data(), mine.size());
    // The second save callback of the test; the first came from keeping the device's copy, and the
    // conflict settled for the cloud added none.
    ASSERT_TRUE(until([this] { return recorder.saves.size() == 2; }));
    EXPECT_TRUE(recorder.saves.back().success);
    EXPECT_EQ(server.headersOf("PUT /api/v1/saves/GameSave").back().substr(71), "|\"3\"|");
}

TEST_F(HttpServicesTest, LoadsAndTheOverlaysShowTheServicesData) {
    signIn();
    service->loadGame("GameSave");
    ASSERT_TRUE(until([this] { return !recorder.loads.empty(); }));
    // The server holds no version yet and answers 404, which reaches the game as no data and no
    // error.
    EXPECT_FALSE(recorder.loads[0].bytes.has_value());
    EXPECT_EQ(recorder.loads[0].error, "") << "no cloud copy is no failure";

    const std::vector<uint8_t> cloud = {4, 5, 6};
    server.writeSave(plugins::ServiceCodec::encodeBase64(cloud));
    service->loadGame("GameSave");
    ASSERT_TRUE(until([this] { return recorder.loads.size() == 2; }));
    EXPECT_EQ(recorder.loads[1].bytes, cloud);

    service->showLeaderboard("leaderboard_high_scores");
    ASSERT_TRUE(until([this] { return !presented.empty(); }));
    // The name's control character is not shown.
    EXPECT_EQ(presented, (std::vector<std::string>{"leaderboard_high_scores", "1. Pilot 2  120400", "2. Pilot 1  81000",
                                                   "Your rank: #2  81000"}));
    presented.clear();
    service->showAchievements();
    ASSERT_TRUE(until([this] { return !presented.empty(); }));
    // The locked achievement_three_way is in the answer but is left out of the list.
    EXPECT_EQ(presented, (std::vector<std::string>{"Achievements", "achievement_bomb"}));
}

TEST(ServiceCodecTest, Base64IsStrict) {
    // Parts of 0 to 5 bytes meet every padding: none at 0 and 3, two signs at 1 and 4, one at 2
    // and 5.
    const std::vector<uint8_t> bytes = {0, 0xff, 0x10, 0x7f, 'a'};
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(plugins::ServiceCodec::decodeBase64(plugins::ServiceCodec::encodeBase64(part), 16), part);
    }
    // Wrong lengths, characters after or between padding, a line break and too much padding.
    // "QR==" has the right shape, but R leaves set bits that belong to no byte; the proper form of
    // that byte is "QQ==".
    for (const char* bad : {"A", "AB=C", "ABC", "AB==AB==", "AB\nC", "AB=D", "QR==", "////x==="}) {
        EXPECT_FALSE(plugins::ServiceCodec::decodeBase64(bad, 16).has_value()) << bad;
    }
    // Eight characters decode to 6 bytes, one more than the limit of 5, so the limit counts
    // decoded bytes.
    EXPECT_FALSE(plugins::ServiceCodec::decodeBase64("AAAAAAAA", 5).has_value()) << "past the cap";
}

} // namespace
