/*
 * Replays one run in a child process of the game and turns the JSON report it prints into a
 * VerifiedRun. The replay goes into a temporary folder; arguments, environment and limits are
 * prepared, then the child is forked and polled until it exits or its wall-clock time is up. The
 * checks after that go from how the process ended, to whether the report parses, to whether the
 * game reached its results, and the first that fails decides the outcome. The folder is removed on
 * return, once the report has been read.
 */
#include "server/Verifier.h"

#include "engine/base/JsonText.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>


// A build under AddressSanitizer (./test --sanitize) reserves terabytes of address space for its
// shadow memory at start, so the game it runs cannot live under an address-space limit: there the
// verifications keep their CPU, file-size, file and wall-clock limits only.
#if defined(__SANITIZE_ADDRESS__)
#define PYRELITH_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PYRELITH_UNDER_ASAN 1
#endif
#endif
#ifndef PYRELITH_UNDER_ASAN
#define PYRELITH_UNDER_ASAN 0
#endif

namespace server {

namespace fs = std::filesystem;

namespace {

/// A private folder for one verification, removed at the end.
struct WorkFolder {
    std::string path;
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "pyrelith-verify-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a
        // terminating zero. On failure `path` stays empty, which the caller tests.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) {
            path = buf.data();
        }
    }
    ~WorkFolder() {
        // The error_code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code ec;
        if (!path.empty()) {
            fs::remove_all(path, ec);
        }
    }
};

// Sets the outcome and message only; the other fields keep their defaults, such as level -1 and
// score 0.
VerifiedRun failed(VerifiedRun::Outcome outcome, std::string message) {
    VerifiedRun r;
    r.outcome = outcome;
    r.message = std::move(message);
    return r;
}

} // namespace

VerifiedRun replayInChild(const std::string& game, const std::string& assets, const std::vector<uint8_t>& replayBytes,
                          const VerifierLimits& limits) {
    // Declared first, so destroyed last: each return below removes the folder after the streams on
    // its files are closed.
    WorkFolder work;
    if (work.path.empty()) {
        return failed(VerifiedRun::Outcome::Failed, "cannot create a work folder");
    }
    const std::string replayPath = work.path + "/run.replay";
    const std::string reportPath = work.path + "/report.json";
    {
        // The end of this block closes the stream, so the bytes are flushed before the child opens
        // the file.
        std::ofstream out(replayPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(replayBytes.data()), static_cast<std::streamsize>(replayBytes.size()));
        if (!out) {
            return failed(VerifiedRun::Outcome::Failed, "cannot write the replay for the verifier");
        }
    }
    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    std::vector<std::string> args = {game, "--headless", "--replay", replayPath, "--report", "--assets", assets};
    // These pointers lead into the strings of `args`, which must not be changed or resized before
    // execve. The null entry marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::string tmpdir = "TMPDIR=" + work.path;
    std::string home = "HOME=" + work.path;
    std::string xdg = "XDG_DATA_HOME=" + work.path;
    // The child gets these four variables and nothing of the server's own environment. What it
    // writes under its home or temporary folder lands in the work folder and goes with it.
    std::vector<char*> envp = {tmpdir.data(), home.data(), xdg.data(), const_cast<char*>("LC_ALL=C"), nullptr};
    // Both descriptors close on exec; the game keeps just the copies dup2 makes on 0, 1 and 2,
    // which do not carry that flag. Its standard output thereby becomes the report file.
    const int reportFd = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (reportFd < 0 || nullFd < 0) {
        if (reportFd >= 0) ::close(reportFd);
        if (nullFd >= 0) ::close(nullFd);
        return failed(VerifiedRun::Outcome::Failed, "cannot open the report file");
    }
    // Soft and hard limits are equal in each of these, so the kernel can end the child at the CPU
    // limit with SIGKILL as well as with SIGXCPU.
    const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds)};
    [[maybe_unused]] const rlimit as{static_cast<rlim_t>(limits.addressSpaceBytes), static_cast<rlim_t>(limits.addressSpaceBytes)};
    const rlimit fsize{static_cast<rlim_t>(limits.fileSizeBytes), static_cast<rlim_t>(limits.fileSizeBytes)};
    const rlimit nofile{64, 64};
    const rlimit core{0, 0};

    const auto started = std::chrono::steady_clock::now();
    // The child leads a process group of its own, so one kill can reach what the game starts too.
    // Limits set before execve stay in force after it. If execve fails, _exit(127) leaves without
    // running the server's exit handlers or flushing its copied buffers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(nullFd, 0);
        ::dup2(reportFd, 1);
        ::dup2(nullFd, 2);
        ::setrlimit(RLIMIT_CPU, &cpu);
#if !PYRELITH_UNDER_ASAN
        ::setrlimit(RLIMIT_AS, &as);
#endif
        ::setrlimit(RLIMIT_FSIZE, &fsize);
        ::setrlimit(RLIMIT_NOFILE, &nofile);
        ::setrlimit(RLIMIT_CORE, &core);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(reportFd);
    ::close(nullFd);
    if (pid < 0) {
        return failed(VerifiedRun::Outcome::Failed, std::string("cannot start the verifier: ") + std::strerror(errno));
    }
    int status = 0;
    bool killed = false;
    // WNOHANG lets the loop watch the clock as well as the child. After a kill it keeps polling
    // until waitpid reaps the child, so no zombie is left.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return failed(VerifiedRun::Outcome::Failed, "lost the verifier process");
        }
        // The group is killed first, then the pid itself in case the child has not reached setpgid
        // yet. `killed` keeps this to one time.
        if (!killed && std::chrono::steady_clock::now() - started > std::chrono::seconds(limits.wallSeconds)) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Tested before the signal: the SIGKILL sent above would otherwise be reported as the CPU
    // limit.
    if (killed) {
        return failed(VerifiedRun::Outcome::Limits, "the replay took longer than " +
                                                        std::to_string(limits.wallSeconds) + " s of wall-clock time");
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU || sig == SIGKILL) {
            return failed(VerifiedRun::Outcome::Limits, "the replay ran out of its " +
                                                            std::to_string(limits.cpuSeconds) + " CPU seconds");
        }
        return failed(VerifiedRun::Outcome::Failed, "the game stopped on signal " + std::to_string(sig));
    }
    std::ifstream in(reportPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Exit code 127 is also what the child returns when the game could not be executed at all.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // An allocation refused under the address-space limit ends the game with an error.
        return failed(code == 127 ? VerifiedRun::Outcome::Failed : VerifiedRun::Outcome::Failed,
                      "the game refused the replay (exit " + std::to_string(code) + ")");
    }
    rapidjson::Document doc;
    std::string reason;
    if (!engine::parseJson(doc, text, reason) || !doc.IsObject()) {
        return failed(VerifiedRun::Outcome::Failed, "the game's report is not JSON: " + reason);
    }
    // A score alone is not enough: without a GameOverScene among the scenes the run counts as
    // NotFinished.
    bool results = false;
    if (doc.HasMember("scenes") && doc["scenes"].IsArray()) {
        for (const auto& s : doc["scenes"].GetArray()) {
            if (s.IsObject() && s.HasMember("name") && s["name"].IsString() &&
                std::strcmp(s["name"].GetString(), "GameOverScene") == 0) {
                results = true;
            }
        }
    }
    if (!doc.HasMember("game") || !doc["game"].IsObject()) {
        return failed(VerifiedRun::Outcome::NotFinished, "the replay never reached a game");
    }
    const auto& g = doc["game"];
    if (!results || !g.HasMember("final_score") || !g["final_score"].IsInt64()) {
        return failed(VerifiedRun::Outcome::NotFinished, "the replay ends before its game reaches the results");
    }
    VerifiedRun r;
    r.outcome = VerifiedRun::Outcome::Finished;
    r.finalScore = g["final_score"].GetInt64();
    // Only the final score is required. Level, stars and the continued flag fall back to -1, 0 and
    // false when missing or of another type.
    r.level = g.HasMember("level") && g["level"].IsInt() ? g["level"].GetInt() : -1;
    r.stars = g.HasMember("stars") && g["stars"].IsInt() ? g["stars"].GetInt() : 0;
    r.continued = g.HasMember("continued") && g["continued"].IsBool() && g["continued"].GetBool();
    if (g.HasMember("achievements") && g["achievements"].IsArray()) {
        for (const auto& a : g["achievements"].GetArray()) {
            if (a.IsString()) {
                r.achievements.emplace_back(a.GetString());
            }
        }
    }
    return r;
}

} // namespace server
