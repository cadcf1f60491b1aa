// Flows on a real pyrelith-server, started by each test on 127.0.0.1 (a free port) with SQLite in
// a folder of its own: a run the game recorded, submitted, verified and ranked; two devices
// linked; a save made on one device loaded on the other; a save conflict resolved without loss.
// Skipped only when this build has no pyrelith-server target.

#include "engine/platform/FileUtils.h"
#include "plugins/game_services/HttpGameServices.h"
#include "plugins/game_services/NativeHttpTransport.h"
#include "plugins/game_services/ServiceCodec.h"
#include "src/app/RankedRuns.h"
#include "src/common/Routes.h"
#include "src/common/RunRecord.h"
#include "tests/flows/FlowFixture.h"
#include "tests/support/TempFolder.h"

#include <httplib.h>
#include <rapidjson/document.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace flowtest;
using plugins::HttpGameServices;

/// pyrelith-server on SQLite in `folder`, verifying with this build's game and assets.
class ServiceProcess {
public:
    explicit ServiceProcess(const std::string& folder) {
#ifdef PYRELITH_SERVER_EXECUTABLE
        const std::string log = folder + "/server.log";
        std::vector<std::string> args = {PYRELITH_SERVER_EXECUTABLE, "--db", folder + "/services.sqlite", "--port", "0",
                                         "--game", PYRELITH_BINARY_DIR "/src/pyrelith", "--assets", PYRELITH_ASSET_ROOT};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&files);
        for (int i = 0; i < 200 && pid > 0 && port == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (FILE* in = std::fopen(log.c_str(), "r")) {
                char host[64];
                int found = 0;
                if (std::fscanf(in, "listening %63s %d", host, &found) == 2) {
                    port = found;
                }
                std::fclose(in);
            }
        }
#endif
    }
    ~ServiceProcess() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port); }
    bool running() const { return port != 0; }

    /// A GET of the API with `token`; the parsed answer (null on failure).
    bool get(const std::string& path, const std::string& token, rapidjson::Document& doc) const {
        httplib::Client client("127.0.0.1", port);
        httplib::Headers headers;
        if (!token.empty()) {
            headers.emplace("Authorization", "Bearer " + token);
        }
        auto result = client.Get(("/api/v1" + path).c_str(), headers);
        if (!result || result->status != 200) {
            return false;
        }
        doc.Parse(result->body.c_str());
        return doc.IsObject();
    }

private:
    pid_t pid = -1;
    int port = 0;
};

struct Recorder : plugins::GameServicesListener {
    void onConnectionStatusChanged(int status) override { statuses.push_back(status); }
    void onGameSaved(bool success, const std::string& error) override { saves.push_back(success); }
    void onGameLoaded(const plugins::SavedGame* game, const std::string& error) override {
        loads.push_back(game ? game->bytes : std::vector<uint8_t>());
    }
    void onSavedGameConflict(const plugins::SavedGame& device, const plugins::SavedGame& cloud) override {
        conflicts.push_back(cloud.bytes);
    }
    std::vector<int> statuses;
    std::vector<bool> saves;
    std::vector<std::vector<uint8_t>> loads;
    std::vector<std::vector<uint8_t>> conflicts;
};

class OnlineServicesFlowTest : public FlowFixture {
protected:
    void SetUp() override {
#ifndef PYRELITH_SERVER_EXECUTABLE
        GTEST_SKIP() << "this build has no pyrelith-server target: the online flows need it (configure the tree "
                        "with server/ and PYRELITH_SERVER=ON)";
#else
        FlowFixture::SetUp();
        service.emplace(store.path());
        ASSERT_TRUE(service->running()) << "pyrelith-server did not start; see " << store.path() << "/server.log";
#endif
    }
    void TearDown() override {
        if (service) {
            online = nullptr;
            FlowFixture::TearDown();
        }
    }

    /// One device: a backend on the current data folder.
    std::unique_ptr<HttpGameServices> device(Recorder& recorder) {
        auto made =
            std::make_unique<HttpGameServices>(std::make_unique<plugins::NativeHttpTransport>(service->address()));
        made->init();
        made->setListener(&recorder);
        return made;
    }
    /// Frames and a little real time until `done`, at most `seconds` of real time.
    bool until(double seconds, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            harness->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    /// A valid progress image with `stars` stars, as the service's verifier takes.
    static std::vector<uint8_t> progressWith(int stars) {
        Config* config = Config::getInstance();
        config->createDefaultFbs();
        config->updateX(static_cast<int16_t>(stars));
        return {config->getConfBytes(), config->getConfBytes() + config->getConfSize()};
    }
    /// A link code of `device`'s account; "" when none came.
    std::string linkCodeOf(HttpGameServices& device) {
        std::string code, error;
        device.requestLinkCode([&](const std::string& c, const std::string& e) {
            code = c;
            error = e;
        });
        EXPECT_TRUE(until(10.0, [&] { return !code.empty() || !error.empty(); }));
        EXPECT_EQ(error, "");
        return code;
    }
    static std::string tokenOf(const std::string& dataFolder) {
        rapidjson::Document doc;
        std::ifstream in(dataFolder + "/" + HttpGameServices::folderName + "/" + HttpGameServices::accountFileName);
        std::string line;
        std::getline(in, line);
        doc.Parse(line.c_str());
        return doc.IsObject() && doc.HasMember("token") ? doc["token"].GetString() : "";
    }

    testfiles::TempFolder store;
    std::optional<ServiceProcess> service;
    HttpGameServices* online = nullptr;
};

TEST_F(OnlineServicesFlowTest, ARunTheGamePlayedOnATicketIsSubmittedVerifiedAndRanked) {
    acceptPrivacyOnDisk();
    resetSingletons();
    engine::Settings::getInstance()->reload();
    auto backend = std::make_unique<HttpGameServices>(std::make_unique<plugins::NativeHttpTransport>(service->address()));
    online = backend.get();
    plugins::GameServices::setBackend(std::move(backend));
    RankedRuns::install();
    app = std::make_unique<AppDelegate>();
    ASSERT_TRUE(app->launch(harness->backend()));
    ASSERT_NE(waitFor<MenuLayer>(10.0), nullptr);
    ASSERT_TRUE(tapWidget(MenuLayer::CONNECTION));
    ASSERT_TRUE(until(10.0, [] { return Config::getInstance()->isSignedIn(); }));

    // The last level, played without a touch, ends soonest: the service takes a run no sooner
    // after its ticket than the run lasted.
    Config::getInstance()->currentLevel = 4;
    ASSERT_TRUE(Routes::go(Routes::make(Routes::installed().shipSelection)));
    ASSERT_TRUE(until(10.0, [&] { return online->busy() == 0; }));
    // The ship touched as a player does: ship selection, its stars still drifting, fades into the
    // game as into any other, and the service replays the run after its own boot.
    ShipSelectionLayer* ships = waitFor<ShipSelectionLayer>(2.0);
    ASSERT_NE(ships, nullptr);
    tapCell(ships->getTable(), static_cast<int>(zelnarok::fbs::WeaponType::Tank), ShipSelectionLayer::tagCellPanel);
    ASSERT_TRUE(waitUntil(2.0, [] { return engine::Director::getInstance()->isTransitionRunning(); }));
    ASSERT_TRUE(RankedRuns::isRecording()) << "the game started on its ticket";
    EXPECT_FALSE(ships->isPaused()) << "the scene left goes on moving through the fade";
    ASSERT_NE(waitFor<GameScene>(3.0), nullptr);
    ASSERT_NE(waitFor<GameOverScene>(300.0), nullptr);
    EXPECT_FALSE(RankedRuns::isRecording());
    const int64_t finalScore = RunRecord::game()->finalScore;
    ASSERT_GT(finalScore, 0);
    ASSERT_FALSE(online->getOutbox().empty()) << "the run waits in the outbox";

    // Verified by the service's own replay, then ranked on the level's board.
    const std::string token = tokenOf(harness->writablePath());
    rapidjson::Document board;
    ASSERT_TRUE(until(180.0, [&] {
        return online->getOutbox().empty() && service->get("/leaderboards/level_4?top=10", token, board) &&
               board["me"].IsObject();
    })) << "the run was not ranked; see " << store.path() << "/server.log";
    EXPECT_EQ(board["me"]["rank"].GetInt(), 1);
    EXPECT_EQ(board["me"]["score"].GetInt64(), finalScore);
    rapidjson::Document me;
    ASSERT_TRUE(service->get("/me", token, me));
    EXPECT_EQ(me["runs_accepted"].GetInt(), 1);
}

// A headless run plays faster than real time: it waits for its ticket before the boot hands over
// to the game, and before it ends for the moment the service takes the run (no sooner after the
// ticket than the run lasted) and for its verdict. The account comes from another device's code.
TEST_F(OnlineServicesFlowTest, AHeadlessRunOnTheServiceIsRankedToo) {
    Recorder a;
    auto first = device(a);
    first->signIn(true);
    ASSERT_TRUE(until(10.0, [&] { return !a.statuses.empty(); }));
    const std::string code = linkCodeOf(*first);
    ASSERT_FALSE(code.empty());

    // The last level, untouched, reaches its results soonest.
    testfiles::TempFolder data;
    const std::string out = data.path() + "/report.json", err = data.path() + "/stderr.txt";
    const std::string command = std::string("'") + PYRELITH_BINARY_DIR + "/src/pyrelith' --headless --services " +
                                service->address() + " --link " + code + " --level 4 --ship Tank --seconds 120" +
                                " --report --data-dir '" + data.path() + "' >'" + out + "' 2>'" + err + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    rapidjson::Document report;
    {
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        report.Parse(text.c_str());
    }
    ASSERT_TRUE(report.IsObject() && report["game"].IsObject()) << "see " << err;
    const int64_t finalScore = report["game"]["final_score"].GetInt64();
    ASSERT_GT(finalScore, 0);

    const std::string token = tokenOf(data.path());
    rapidjson::Document board;
    ASSERT_TRUE(service->get("/leaderboards/level_4?top=10", token, board) && board["me"].IsObject())
        << "the run was not ranked; see " << err << " and " << store.path() << "/server.log";
    EXPECT_EQ(board["me"]["score"].GetInt64(), finalScore);
    rapidjson::Document me;
    ASSERT_TRUE(service->get("/me", token, me));
    EXPECT_EQ(me["runs_accepted"].GetInt(), 1);
}

TEST_F(OnlineServicesFlowTest, TwoLinkedDevicesShareOneAccountItsSavesAndAConflictLosesNothing) {
    auto& files = *engine::FileUtils::getInstance();
    const std::string folderA = harness->writablePath();
    testfiles::TempFolder folderB;
    Recorder a, b;

    auto first = device(a);
    first->signIn(true);
    ASSERT_TRUE(until(10.0, [&] { return !a.statuses.empty(); }));
    ASSERT_EQ(a.statuses.back(), plugins::GameServicesListener::statusConnected);
    const std::string code = linkCodeOf(*first);
    ASSERT_FALSE(code.empty());

    // The second device redeems the code at its sign-in: the same player, a token of its own.
    files.setWritablePath(folderB.path());
    auto second = device(b);
    second->setLinkCode(code);
    second->signIn(true);
    ASSERT_TRUE(until(10.0, [&] { return !b.statuses.empty(); }));
    ASSERT_EQ(b.statuses.back(), plugins::GameServicesListener::statusConnected);
    EXPECT_EQ(second->getPlayerName(), first->getPlayerName());
    EXPECT_NE(tokenOf(folderB.path()), tokenOf(folderA));

    // Saved on the first, loaded on the second.
    const std::vector<uint8_t> progressA = progressWith(7);
    first->saveGame("GameSave", progressA.data(), progressA.size());
    ASSERT_TRUE(until(10.0, [&] { return !a.saves.empty(); }));
    ASSERT_TRUE(a.saves.back());
    second->loadGame("GameSave");
    ASSERT_TRUE(until(10.0, [&] { return !b.loads.empty(); }));
    EXPECT_EQ(b.loads.back(), progressA);

    // The second moves the cloud copy on; the first, behind, meets it and keeps its own.
    const std::vector<uint8_t> progressB = progressWith(11);
    second->saveGame("GameSave", progressB.data(), progressB.size());
    ASSERT_TRUE(until(10.0, [&] { return !b.saves.empty(); }));
    ASSERT_TRUE(b.saves.back());
    const std::vector<uint8_t> progressA2 = progressWith(9);
    first->saveGame("GameSave", progressA2.data(), progressA2.size());
    ASSERT_TRUE(until(10.0, [&] { return !a.conflicts.empty(); }));
    EXPECT_EQ(a.conflicts.back(), progressB);
    EXPECT_EQ(a.saves.size(), 1u) << "nothing written before the choice";
    first->resolveSavedGameConflict("GameSave", true);
    ASSERT_TRUE(until(10.0, [&] { return a.saves.size() == 2; }));
    EXPECT_TRUE(a.saves.back());

    // The cloud holds the first device's copy now, and the second's is still there as version 2.
    second->loadGame("GameSave");
    ASSERT_TRUE(until(10.0, [&] { return b.loads.size() == 2; }));
    EXPECT_EQ(b.loads.back(), progressA2);
    rapidjson::Document older;
    ASSERT_TRUE(service->get("/saves/GameSave?version=2", tokenOf(folderB.path()), older));
    EXPECT_EQ(plugins::ServiceCodec::decodeBase64(older["data"].GetString(), 1 << 16), progressB);
    files.setWritablePath(folderA);
}

} // namespace
