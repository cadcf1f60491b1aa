/*
 * Drives the file-backed game services from request to answer and checks both what a recording
 * listener received and what stands in the files. Requests are answered later, so a test sends
 * them, steps the harness time and then reads the recorder. A restart is imitated by resetting and
 * initialising the same object, so what survives it has come back from the files in the
 * game_services folder. Two kinds of time are at work: stepped time delivers answers, while the
 * fixture's own clock value decides how old a score is.
 */
#include "plugins/game_services/LocalGameServices.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Dialog.h"
#include "plugins/game_services/GameServices.h"
#include "plugins/game_services/GameServicesListener.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/FaultyFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using plugins::LocalGameServices;
using plugins::ServiceFaults;

// Keeps the answers by kind in the order they arrive, so tests can check how many came as well as
// what they said. The order between different kinds is not kept.
struct Recorder : plugins::GameServicesListener {
    void onConnectionStatusChanged(int status) override { statuses.push_back(status); }
    void onScoreSubmitted(const std::string& board, int64_t score, bool ever, bool week, bool day) override {
        scores.push_back({board, score, ever, week, day});
    }
    // Folds the flag into the text, so one comparison of strings checks name, flag and order
    // together: a first unlock reads "achievement_bomb new".
    void onAchievementUnlocked(const std::string& name, bool newly) override {
        achievements.push_back(name + (newly ? " new" : " again"));
    }
    void onGameSaved(bool success, const std::string& error) override { saves.push_back({success, error}); }
    // Copies the bytes during the call, so the tests do not depend on how long the pointer stays
    // valid. A null game becomes nullopt, which keeps "no game" apart from a saved game of zero
    // bytes.
    void onGameLoaded(const plugins::SavedGame* game, const std::string& error) override {
        loads.push_back({game ? std::optional<std::vector<uint8_t>>(game->bytes) : std::nullopt, error});
    }

    struct Score {
        std::string board;
        int64_t score;
        bool ever, week, day;
    };
    struct Save {
        bool success;
        std::string error;
    };
    struct Load {
        std::optional<std::vector<uint8_t>> bytes;
        std::string error;
    };
    std::vector<int> statuses;
    std::vector<Score> scores;
    std::vector<std::string> achievements;
    std::vector<Save> saves;
    std::vector<Load> loads;
};

// The service is not a member but is reached through a static accessor, while the recorder and the
// clock value it is given belong to the fixture.
class LocalServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.run(engine::Scene::create());
        plugins::GameServices::setBackend(nullptr);
        restart();
    }
    // Runs before the members are destroyed, while the recorder and the clock value handed to the
    // service still exist.
    void TearDown() override { service().reset(); }

    static LocalGameServices& service() { return plugins::GameServices::local(); }
    /// As after a new start of the app: state read back from the files.
    void restart() {
        // The listener and the clock are handed over again after each reset. The recorder is not
        // cleared, so answers from before a restart stay in its lists; tests that count answers
        // afterwards have to allow for that or empty it themselves.
        service().reset();
        service().init();
        service().setListener(&recorder);
        // Reads the member at each call, so a test moves the clock just by assigning to it.
        service().setClock([this] { return now; });
    }
    // Half a second is longer than the delay of an answer, which the first test places between
    // 0.25 and 0.35 seconds. The clock value of the fixture does not move.
    void settle() { harness.stepSeconds(0.5); }
    // Leaves a status of 1000 in the recorder. The fatal assertion ends this helper but not the
    // test that called it.
    void signIn() {
        service().signIn(true);
        settle();
        ASSERT_TRUE(service().isSignedIn());
    }
    // Ends in a slash, so file names are appended directly.
    std::string folder() const { return harness.writablePath() + "/game_services/"; }

    testsupport::EngineHarness harness;
    Recorder recorder;
    // Counted in seconds, as the steps of 3600 for an hour show. A fixed start keeps the day and
    // week results independent of the real date.
    int64_t now = 1'700'000'000;
};

TEST_F(LocalServicesTest, SavedBytesComeBackIdenticalAfterTheLatency) {
    signIn();
    // Zeros at the start, in the middle and at the end would expose code that treats the data as a
    // terminated string; 10 and 13 would expose line-end conversion.
    const std::vector<uint8_t> bytes = {0, 1, 2, 0xff, 0, 0x7f, 10, 13, 0};
    service().saveGame("GameSave", bytes.data(), bytes.size());
    // Nothing may arrive after 0.25 seconds, and exactly one answer must be there after 0.35.
    harness.stepSeconds(0.25);
    EXPECT_TRUE(recorder.saves.empty());
    harness.stepSeconds(0.1);
    ASSERT_EQ(recorder.saves.size(), 1u);
    EXPECT_TRUE(recorder.saves[0].success);
    EXPECT_EQ(recorder.saves[0].error, "");

    // Without the restart, the load could be served from memory and would prove nothing about the
    // file. No new sign-in is needed, because the account is read back as well.
    restart();
    service().loadGame("GameSave");
    settle();
    ASSERT_EQ(recorder.loads.size(), 1u);
    ASSERT_TRUE(recorder.loads[0].bytes.has_value());
    EXPECT_EQ(*recorder.loads[0].bytes, bytes);
    EXPECT_EQ(recorder.loads[0].error, "");
}

TEST_F(LocalServicesTest, MissingSavedGameIsNoGameWithoutError) {
    signIn();
    service().loadGame("Nothing");
    settle();
    ASSERT_EQ(recorder.loads.size(), 1u);
    // No bytes and an empty error together mean that nothing was saved under this name. A caller
    // can tell this from a failed load, which carries an error text.
    EXPECT_FALSE(recorder.loads[0].bytes.has_value());
    EXPECT_EQ(recorder.loads[0].error, "");
}

TEST_F(LocalServicesTest, SavedGameNamesCannotLeaveTheFolder) {
    signIn();
    // The names cover parent folders, a separator, an absolute path, an empty name, 65 characters,
    // a dot and an embedded zero byte. The last one needs its explicit length of 5, since the
    // string would otherwise end after "nul".
    const std::string names[] = {
        "../escape", "..", "a/b", "/tmp/abs", "", std::string(65, 'x'), "dot.name", std::string("nul\0x", 5)};
    const uint8_t byte = 42;
    // Both requests are sent for each name before time is stepped, so the checks below pair
    // answers with names by index.
    for (const std::string& name : names) {
        service().saveGame(name, &byte, 1);
        service().loadGame(name);
    }
    settle();
    ASSERT_EQ(recorder.saves.size(), std::size(names));
    ASSERT_EQ(recorder.loads.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_FALSE(recorder.saves[i].success) << i;
        EXPECT_EQ(recorder.saves[i].error, "invalid saved game name") << i;
        EXPECT_FALSE(recorder.loads[i].bytes.has_value()) << i;
        EXPECT_FALSE(recorder.loads[i].error.empty()) << i;
    }
    // These are the two places where "../escape" could land: beside the saves folder when resolved
    // from inside it, or one level higher when resolved from game_services.
    EXPECT_FALSE(std::filesystem::exists(harness.writablePath() + "/game_services/escape.sav"));
    EXPECT_FALSE(std::filesystem::exists(harness.writablePath() + "/escape.sav"));
    // This overload throws when the path does not exist, so the folder has to be there even though
    // no save succeeded.
    EXPECT_TRUE(std::filesystem::is_empty(folder() + "saves"));
}

TEST_F(LocalServicesTest, InjectedFaultsProduceFailureAnswers) {
    // Holds the faults to inject and the expected outcome of one sign-in, one save and one load
    // made under them.
    struct Case {
        const char* faults;
        int status;
        bool saved;
        bool loadedGame;
        bool loadError;
    };
    // A failed save leaves no saved game behind: its load finds nothing, which is not an error.
    const Case cases[] = {{"", 1000, true, true, false},
                          {"signin", 1002, true, true, false},
                          {"save", 1000, false, false, false},
                          {"load", 1000, true, false, true},
                          {"offline", 1002, false, false, true}};
    for (const Case& c : cases) {
        // Each case starts from an empty folder. Otherwise the load in the "save" case would find
        // the game stored by the case before it.
        std::filesystem::remove_all(folder());
        restart();
        signIn();
        // Set after the helper has signed in, because with "signin" or "offline" active its
        // assertion would fail.
        service().setFaults(ServiceFaults::parse(c.faults));
        // Drops the 1000 left by the helper, so the one status counted below belongs to the
        // sign-in under faults. Assigning keeps the object in place, and the listener pointer
        // stays valid.
        recorder = Recorder();
        service().signIn(true);
        const uint8_t bytes[] = {9, 8, 7};
        service().saveGame("GameSave", bytes, sizeof bytes);
        // Sent before the save has been answered. The case without faults shows that it still
        // finds the bytes just saved.
        service().loadGame("GameSave");
        settle();
        ASSERT_EQ(recorder.statuses.size(), 1u) << c.faults;
        EXPECT_EQ(recorder.statuses[0], c.status) << c.faults;
        ASSERT_EQ(recorder.saves.size(), 1u) << c.faults;
        EXPECT_EQ(recorder.saves[0].success, c.saved) << c.faults;
        EXPECT_EQ(recorder.saves[0].error.empty(), c.saved) << c.faults;
        ASSERT_EQ(recorder.loads.size(), 1u) << c.faults;
        EXPECT_EQ(recorder.loads[0].bytes.has_value(), c.loadedGame) << c.faults;
        // Separates the two ways of getting no game: with "save" the load finds nothing and
        // reports no error, with "load" or "offline" it reports one.
        EXPECT_EQ(!recorder.loads[0].error.empty(), c.loadError) << c.faults;
    }
}

TEST_F(LocalServicesTest, FaultsComeFromTheEnvironmentAndTheSettings) {
    std::vector<std::string> unknown;
    // Blanks around a name are trimmed, empty entries between commas are skipped, and a name that
    // is not known goes to the list. Here offline and save are switched on, "bogus" is reported,
    // and the two trailing commas add nothing.
    const ServiceFaults parsed = ServiceFaults::parse(" offline , save,bogus,,", &unknown);
    EXPECT_TRUE(parsed.offline);
    EXPECT_TRUE(parsed.save);
    EXPECT_FALSE(parsed.signIn);
    EXPECT_FALSE(parsed.load);
    EXPECT_EQ(unknown, std::vector<std::string>{"bogus"});

    ::setenv(LocalGameServices::faultsVariable, "signin", 1);
    engine::Settings::getInstance()->setStringForKey(LocalGameServices::faultsSetting, "load");
    // Both sources are read during this restart: the variable is removed right afterwards and its
    // fault stays on. They add up rather than replace each other, so signin from the variable and
    // load from the setting hold together.
    restart();
    ::unsetenv(LocalGameServices::faultsVariable);
    EXPECT_TRUE(service().getFaults().signIn);
    EXPECT_TRUE(service().getFaults().load);
    EXPECT_FALSE(service().getFaults().save);
    service().signIn(true);
    settle();
    EXPECT_EQ(recorder.statuses, std::vector<int>{1002});
}

TEST_F(LocalServicesTest, AHangingServiceAnswersNothingAndChangesNothingButASignOut) {
    signIn();
    const uint8_t kept[] = {1, 2, 3};
    // Stored while the service still answers, as the state that the hanging requests below must
    // leave alone.
    service().saveGame("GameSave", kept, sizeof kept);
    settle();
    ::setenv(LocalGameServices::faultsVariable, "hang", 1);
    restart();
    ::unsetenv(LocalGameServices::faultsVariable);
    ASSERT_TRUE(service().getFaults().hang);
    recorder = Recorder();
    const uint8_t other[] = {4, 5};
    service().saveGame("GameSave", other, sizeof other);
    service().loadGame("GameSave");
    service().submitScore("board", 10);
    service().signIn(true);
    // Far longer than the normal delay, so a late answer would show up as well.
    harness.stepSeconds(60.0);
    EXPECT_TRUE(recorder.statuses.empty());
    EXPECT_TRUE(recorder.saves.empty());
    EXPECT_TRUE(recorder.loads.empty());
    EXPECT_TRUE(recorder.scores.empty());
    // The requests are not queued for later either; they are simply gone.
    EXPECT_EQ(service().pendingAnswers(), 0u);
    // Comes from the account file read at the restart, not from the sign-in request, which got no
    // answer.
    EXPECT_TRUE(service().isSignedIn());

    // Without the fault the service finds everything as it was.
    restart();
    service().loadGame("GameSave");
    settle();
    ASSERT_EQ(recorder.loads.size(), 1u);
    // Compares the optional itself, so a missing game fails the check without being dereferenced.
    // The three bytes show that the hanging save of {4, 5} never reached the file.
    EXPECT_EQ(recorder.loads[0].bytes, std::vector<uint8_t>(std::begin(kept), std::end(kept)));

    // A sign-out is the device's own: it forgets the player at once, answered or not, and stays
    // signed out after a restart. Before, the account still said signed in.
    service().setFaults(plugins::ServiceFaults::parse("hang"));
    recorder = Recorder();
    service().signOut();
    EXPECT_FALSE(service().isSignedIn());
    harness.stepSeconds(60.0);
    EXPECT_TRUE(recorder.statuses.empty());
    restart();
    EXPECT_FALSE(service().isSignedIn());
}

TEST_F(LocalServicesTest, ScoreFlagsFollowTheStoredHistory) {
    signIn();
    const int64_t hour = 3600, day = 24 * hour;
    const int64_t start = now;
    struct Case {
        // Offset in seconds from the start of the test, not from the previous case.
        int64_t at;
        int64_t score;
        bool ever, week, day;
    };
    // The first score is a best in all three spans. 900 is lower, and an equal 1000 does not count
    // as a new best. After two days 950 is a best of the day only, since both 1000s are still
    // within the week. After eight days both are over a week old, so 960 has just 950 to beat and
    // wins the week but not ever. 2000 beats everything.
    const Case cases[] = {{0, 1000, true, true, true},       {hour, 900, false, false, false},
                          {hour, 1000, false, false, false}, {2 * day, 950, false, false, true},
                          {8 * day, 960, false, true, true}, {8 * day + hour, 2000, true, true, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        now = start + c.at;
        // Half of the scores after a restart: the history lives in the files.
        if (i % 2 == 1) {
            restart();
        }
        service().submitScore("leaderboard_high_scores", c.score);
        settle();
        // A score that beats nothing is still answered, with all three flags false.
        ASSERT_EQ(recorder.scores.size(), 1u) << i;
        const Recorder::Score& s = recorder.scores[0];
        EXPECT_EQ(s.board, "leaderboard_high_scores");
        EXPECT_EQ(s.score, c.score);
        EXPECT_EQ(s.ever, c.ever) << i;
        EXPECT_EQ(s.week, c.week) << i;
        EXPECT_EQ(s.day, c.day) << i;
        // A restart leaves the recorder alone, so the next case would otherwise count two answers.
        recorder.scores.clear();
    }
}

TEST_F(LocalServicesTest, SignedOutServiceDropsScoresAndAchievements) {
    // Without a signed-in player these calls are neither answered nor stored.
    service().submitScore("leaderboard_high_scores", 5);
    service().unlockAchievement("achievement_bomb");
    settle();
    EXPECT_TRUE(recorder.scores.empty());
    EXPECT_TRUE(recorder.achievements.empty());
    EXPECT_TRUE(service().getStore().getLeaderboards().empty());

    signIn();
    // The first of the two is reported as new, which shows that the unlock sent while signed out
    // was not kept for later. Repeating it gives a second answer with the flag off.
    service().unlockAchievement("achievement_bomb");
    service().unlockAchievement("achievement_bomb");
    settle();
    EXPECT_EQ(recorder.achievements,
              (std::vector<std::string>{"achievement_bomb new", "achievement_bomb again"}));
}

TEST_F(LocalServicesTest, AccountIsRememberedAndSilentSignInNeedsIt) {
    // A silent sign-in succeeds just when an account is remembered, and on a fresh folder there is
    // none.
    service().signIn(false);
    settle();
    EXPECT_EQ(recorder.statuses, std::vector<int>{1002});
    EXPECT_FALSE(service().isSignedIn());

    signIn();
    restart();
    // True straight after the restart, before any sign-in is requested or answered.
    EXPECT_TRUE(service().isSignedIn());
    service().signIn(false);
    settle();
    service().signOut();
    settle();
    // In order: the refused silent attempt, the sign-in by the helper, the silent sign-in after
    // the restart, and the sign-out.
    EXPECT_EQ(recorder.statuses, (std::vector<int>{1002, 1000, 1000, 1001}));
    restart();
    EXPECT_FALSE(service().isSignedIn());
}

TEST_F(LocalServicesTest, UnreadableStoreIsKeptAsideAndReadAsEmpty) {
    signIn();
    service().submitScore("leaderboard_high_scores", 10);
    settle();
    {
        // The surrounding braces close the stream, and so flush it, before the restart reads the
        // file. The text breaks off in the middle of an object.
        std::ofstream out(folder() + "leaderboards.json", std::ios::trunc);
        out << "{\"leaderboard_high_scores\": {\"best\": 1";
    }
    restart();
    EXPECT_TRUE(service().getStore().getLeaderboards().empty());
    EXPECT_TRUE(std::filesystem::exists(folder() + "leaderboards.json.corrupt"));
    // The account is kept in a file of its own, so a damaged leaderboard file does not sign the
    // player out.
    EXPECT_TRUE(service().isSignedIn());
}

// A missing file reads as an empty string, so a comparison with the expected text fails instead of
// throwing.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content; the stream is closed on return, so a restart right after it sees the
// full text.
void writeAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Files the store cannot parse go aside whole; one nested 200,000 deep once overflowed the stack.
TEST_F(LocalServicesTest, FilesThatFailToParseAreKeptAsideWhole) {
    struct Case {
        const char* file;
        std::string text;
    };
    const Case cases[] = {
        {"account.json", "{\"signed_in\": " + std::string(200000, '[')},
        {"leaderboards.json", std::string(200000, '[')},
        {"achievements.json", "{\"a\": {\"b\": " + std::string(100000, '{')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeAll(folder() + c.file, c.text);
        restart();
        // The content has to turn up under the new name byte for byte, and the old name has to be
        // free again.
        EXPECT_EQ(readAll(folder() + c.file + ".corrupt"), c.text);
        EXPECT_FALSE(std::filesystem::exists(folder() + c.file));
    }
}

// Entries of a wrong type are not silently dropped: the file is kept aside as it was and the
// entries that were understood go on.
TEST_F(LocalServicesTest, WrongTypedEntriesKeepTheFileAsideAndTheRestGoesOn) {
    // The wrong types are the text "lots" as a best score and, below, "yes" as an unlock time.
    // Each file also holds one well-formed entry.
    const std::string boards = R"({"leaderboard_high_scores": {"best": 99999, "best_time": 5, "recent": [[99999, 5]]},)"
                               R"( "other": {"best": "lots"}})";
    const std::string unlocked = R"({"achievement_bomb": 12, "achievement_duck": "yes"})";
    writeAll(folder() + "leaderboards.json", boards);
    writeAll(folder() + "achievements.json", unlocked);
    restart();
    EXPECT_EQ(readAll(folder() + "leaderboards.json.corrupt"), boards);
    EXPECT_EQ(readAll(folder() + "achievements.json.corrupt"), unlocked);
    // The first restart could still hold the understood entries in memory only. A second one finds
    // them again, so they are on disk in a form that can be read.
    restart();
    ASSERT_EQ(service().getStore().getLeaderboards().count("leaderboard_high_scores"), 1u);
    EXPECT_EQ(service().getStore().getLeaderboards().at("leaderboard_high_scores").best, 99999);
    EXPECT_EQ(service().getStore().getAchievements().count("achievement_bomb"), 1u);
}

// A file that exists but cannot be read may hold everything the player earned: it is never
// written over (as root every file is readable, so the read fails through tests/support's FaultyFiles).
TEST_F(LocalServicesTest, WhatCouldNotBeReadIsNeverOverwritten) {
    const std::string boards = R"({"leaderboard_high_scores":{"best":99999,"best_time":5,"recent":[]}})";
    const std::string unlocked = R"({"achievement_bomb":12})";
    for (const char* file : {"leaderboards.json", "achievements.json"}) {
        SCOPED_TRACE(file);
        // Both files are written anew for each round, because the one that stays readable may be
        // changed by the score or the unlock.
        writeAll(folder() + "leaderboards.json", boards);
        writeAll(folder() + "achievements.json", unlocked);
        testsupport::faultyFiles().failRead(folder() + file);
        restart();
        // The fault is lifted before anything is submitted, so later writes would go through. What
        // protects the file is that the failed read at the start still holds back the writing.
        testsupport::faultyFiles().failRead("");
        signIn();
        service().submitScore("leaderboard_high_scores", 24820);
        service().unlockAchievement("achievement_hit_the_shield");
        settle();
        // The first letter selects the expected text: 'l' for leaderboards.json, otherwise the
        // achievements.
        EXPECT_EQ(readAll(folder() + file), std::string(file)[0] == 'l' ? boards : unlocked);
        // Unreadable is not the same as corrupt: the file keeps its own name and is not moved
        // aside.
        EXPECT_FALSE(std::filesystem::exists(std::string(folder()) + file + ".corrupt"));
    }
}

TEST_F(LocalServicesTest, SignInFailsWhenTheFolderCannotBeOpened) {
    std::filesystem::remove_all(folder());
    // A plain file under the folder's name makes it impossible to create or open the folder there.
    writeAll(harness.writablePath() + "/game_services", "a plain file");
    ::testing::internal::CaptureStderr();
    // Capturing begins before this, so messages from opening the folder are included along with
    // those from the sign-in.
    restart();
    service().signIn(true);
    settle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorder.statuses, std::vector<int>{1002});
    EXPECT_FALSE(service().isSignedIn());
    EXPECT_NE(err.find("sign-in failed"), std::string::npos) << err;
    // Frees the name, so a folder can be created there again.
    std::filesystem::remove(harness.writablePath() + "/game_services");
}

TEST_F(LocalServicesTest, LeaderboardScreenListsTheBestScores) {
    std::string title;
    std::vector<std::string> lines;
    // Takes the place of the on-screen list and records what would be shown.
    service().setPresenter([&](const std::string& t, const std::vector<std::string>& l) {
        title = t;
        lines = l;
    });
    service().showLeaderboard("leaderboard_high_scores");
    EXPECT_TRUE(title.empty()) << "nothing is shown while signed out";

    signIn();
    service().submitScore("leaderboard_high_scores", 300);
    settle();
    // Two days on, the 300 no longer counts for today but still for the week, which gives 300, 300
    // and 120 below.
    now += 2 * 24 * 3600;
    service().submitScore("leaderboard_high_scores", 120);
    settle();
    // The list is handed over during the call itself, so no time is stepped before the check.
    service().showLeaderboard("leaderboard_high_scores");
    EXPECT_EQ(title, "leaderboard_high_scores");
    EXPECT_EQ(lines, (std::vector<std::string>{"Best ever: 300", "Best this week: 300", "Best today: 120"}));

    service().unlockAchievement("achievement_three_way");
    settle();
    service().showAchievements();
    EXPECT_EQ(title, "Achievements");
    EXPECT_EQ(lines, std::vector<std::string>{"achievement_three_way"});
}

} // namespace

namespace {

// With no presenter set in this test, the list appears as an engine dialog that can be found by
// its name, and the back key closes it.
TEST_F(LocalServicesTest, LeaderboardOpensAsADialogOverTheGame) {
    signIn();
    service().submitScore("leaderboard_high_scores", 42);
    settle();
    service().showLeaderboard("leaderboard_high_scores");
    engine::ui::Dialog* dialog = engine::ui::Dialog::find(LocalGameServices::overlayName);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getTitle(), "leaderboard_high_scores");
    ASSERT_FALSE(dialog->getLines().empty());
    EXPECT_EQ(dialog->getLines()[0], "Best ever: 42");
    harness.key(engine::KeyCode::Back);
    EXPECT_EQ(engine::ui::Dialog::find(LocalGameServices::overlayName), nullptr);
}

} // namespace
