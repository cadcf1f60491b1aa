// A recorded game played back by the real executable: the same report, byte for byte; and with a
// single input moved by one step, another game, which shows the replay plays the recorded input
// rather than flying the bot again.
#include "src/app/Replay.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string executable = std::string(PYRELITH_BINARY_DIR) + "/src/pyrelith";

class ReplayFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(executable)) << "build pyrelith first: " << executable;
        dir = fs::temp_directory_path() / ("pyrelith-replay-flow-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// The exit status; stdout in `out`.
    int run(const std::string& args, std::string& out) {
        const fs::path stdoutFile = dir / "stdout.txt";
        const std::string command =
            "'" + executable + "' " + args + " >'" + stdoutFile.string() + "' 2>/dev/null </dev/null";
        const int raw = std::system(command.c_str());
        std::ifstream in(stdoutFile);
        std::stringstream text;
        text << in.rdbuf();
        out = text.str();
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    /// The report's "game" object as compact JSON.
    static std::string gamePart(const std::string& report) {
        rapidjson::Document doc;
        if (doc.Parse(report.c_str()).HasParseError() || !doc.IsObject() || !doc.HasMember("game")) {
            return "unreadable report: " + report;
        }
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc["game"].Accept(writer);
        return buffer.GetString();
    }

    fs::path dir;
};

TEST_F(ReplayFlowTest, ARecordedGameReplaysToTheSameReportAndAMovedInputChangesIt) {
    const std::string replay = (dir / "run.rpl").string();
    std::string recorded;
    ASSERT_EQ(run("--headless --autopilot --level 0 --ship MachineGun --seed 7 --report --record '" + replay +
                      "' --data-dir '" + (dir / "data").string() + "'",
                  recorded),
              0);
    ASSERT_NE(gamePart(recorded).find("\"distance\":100"), std::string::npos) << recorded;

    std::string replayed;
    ASSERT_EQ(run("--headless --report --replay '" + replay + "'", replayed), 0);
    EXPECT_EQ(replayed, recorded);

    // Move one steering change one step later and write the file again with a good checksum: the
    // change of the longest-held fast steer, so the ship flies a few points off its recorded path
    // from there on and the narrow single shot meets other targets.
    Replay original;
    std::string error;
    ASSERT_TRUE(Replay::read(replay, original, error)) << error;
    std::vector<engine::InputRecord> records = original.input.getRecords();
    std::size_t moved = records.size();
    double strongest = 0.0;
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        const uint64_t held = records[i + 1].step - records[i].step;
        const double weight = std::abs(records[i].x) * static_cast<double>(held);
        if (records[i].kind == engine::InputRecord::Kind::Steering && held > 1 && weight > strongest) {
            strongest = weight;
            moved = i;
        }
    }
    ASSERT_LT(moved, records.size()) << "the autopilot steered nowhere";
    records[moved].step += 1;
    Replay shifted = original;
    shifted.input = engine::InputLog(records);
    const std::string shiftedPath = (dir / "shifted.rpl").string();
    ASSERT_TRUE(shifted.write(shiftedPath, error)) << error;

    std::string changed;
    ASSERT_EQ(run("--headless --report --replay '" + shiftedPath + "'", changed), 0);
    EXPECT_NE(gamePart(changed), gamePart(recorded));
}

TEST_F(ReplayFlowTest, ADamagedReplayIsRefusedWithOneLine) {
    const std::string replay = (dir / "run.rpl").string();
    std::string out;
    ASSERT_EQ(run("--headless --level 0 --seconds 5 --record '" + replay + "' --data-dir '" +
                      (dir / "data").string() + "'",
                  out),
              0);
    std::vector<char> bytes;
    {
        std::ifstream in(replay, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 20u);
    bytes[bytes.size() / 2] ^= 0x40;
    {
        std::ofstream outFile(replay, std::ios::binary | std::ios::trunc);
        outFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string errFile = (dir / "stderr.txt").string();
    const int raw = std::system(("'" + executable + "' --headless --replay '" + replay + "' >/dev/null 2>'" +
                                 errFile + "' </dev/null")
                                    .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    std::ifstream err(errFile);
    std::stringstream text;
    text << err.rdbuf();
    const std::string message = text.str();
    EXPECT_NE(message.find(replay), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

} // namespace
