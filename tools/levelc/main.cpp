// levelc: the level designer's tool. build compiles level sources into the level file, lint
// checks them, describe prints when every action happens.
#include "engine/platform/FileUtils.h"
#include "schema/levels_generated.h"
#include "tools/levelc/LevelCompiler.h"
#include "tools/levelc/LevelDescriber.h"
#include "tools/levelc/LevelLinter.h"
#include "tools/levelc/LevelPlotter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* usage = "usage:\n"
                    "  levelc build --schema <levels.fbs> --out <file> <level.json>...\n"
                    "  levelc lint [--schema <levels.fbs>] <level.json>...\n"
                    "  levelc describe [--schema <levels.fbs>] [--plot <file.png>] <level.json>...\n";

struct Options {
    std::string command;
    std::string schema = LEVELC_DEFAULT_SCHEMA;
    std::string out;
    std::string plot;
    std::vector<std::string> files;
};

bool parseArgs(int argc, char** argv, Options& o) {
    if (argc < 2) {
        return false;
    }
    o.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--schema" || arg == "--out") && i + 1 < argc) {
            (arg == "--schema" ? o.schema : o.out) = argv[++i];
        } else if (arg == "--plot" && i + 1 < argc) {
            o.plot = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            std::cerr << "levelc: unknown option " << arg << "\n";
            return false;
        } else {
            o.files.push_back(arg);
        }
    }
    if (o.files.empty()) {
        std::cerr << "levelc: no level files given\n";
        return false;
    }
    if (!o.plot.empty() && o.command != "describe") {
        std::cerr << "levelc: --plot goes with describe\n";
        return false;
    }
    return o.command != "build" || !o.out.empty();
}

// Parses every file (in file-name order); false when any fails, after reporting each failure.
bool parseAll(const LevelCompiler& compiler, std::vector<std::string> files,
              std::vector<LevelSource>& sources) {
    LevelCompiler::sortByFileName(files);
    bool ok = true;
    for (const auto& f : files) {
        LevelSource s;
        s.path = f;
        if (!compiler.parse(s)) {
            std::cout << s.error << "\n";
            ok = false;
        }
        sources.push_back(std::move(s));
    }
    return ok;
}

int build(const LevelCompiler& compiler, const Options& o) {
    std::vector<LevelSource> sources;
    if (!parseAll(compiler, o.files, sources)) {
        return 1;
    }
    std::vector<uint8_t> out;
    std::string error;
    if (!compiler.build(sources, out, error)) {
        std::cerr << "levelc: " << error << "\n";
        return 1;
    }
    // The build may run this before anything else has created the asset root.
    std::error_code ec;
    auto folder = std::filesystem::path(o.out).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
    }
    if (!engine::FileUtils::getInstance()->writeFileAtomically(o.out, out.data(), out.size())) {
        std::cerr << "levelc: cannot write " << o.out << "\n";
        return 1;
    }
    std::cout << "levelc: " << sources.size() << " level(s), " << out.size() << " bytes -> " << o.out << "\n";
    return 0;
}

int lint(const LevelCompiler& compiler, const Options& o) {
    std::vector<LevelSource> sources;
    bool ok = parseAll(compiler, o.files, sources);
    for (const auto& s : sources) {
        if (!s.timeline()) {
            continue;
        }
        for (const auto& f : LevelLinter::lint(*s.timeline())) {
            ok = false;
            if (f.action >= 0) {
                std::cout << s.path << ": action " << f.action << ": " << f.message << "\n";
            } else {
                std::cout << s.path << ": " << f.message << "\n";
            }
        }
    }
    return ok ? 0 : 1;
}

// The timelines as a picture, with a line of figures per level.
bool plot(const std::vector<LevelSource>& sources, const std::string& path) {
    std::vector<LevelPlotter::Level> levels;
    for (const auto& s : sources) {
        levels.push_back({s.timeline(), s.timeline() ? s.path : s.path + " (not parsed)"});
    }
    std::vector<LevelPlotter::Summary> summaries;
    std::string error;
    if (!LevelPlotter::writePng(levels, path, &summaries, error)) {
        std::cerr << "levelc: " << error << "\n";
        return false;
    }
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const auto& m = summaries[i];
        std::printf(
            "plot level %zu: released %d, pickups %d, loop passes %d, peak %d per second, %s %.2f s\n", i,
            m.releases, m.pickups, m.loopPasses, m.peakPerSecond,
            levels[i].timeline && levels[i].timeline->boss_level() ? "halt at" : "end at", m.endSeconds);
    }
    std::cout << "levelc: plot of " << levels.size() << " level(s) -> " << path << "\n";
    return true;
}

int describe(const LevelCompiler& compiler, const Options& o) {
    std::vector<LevelSource> sources;
    bool ok = parseAll(compiler, o.files, sources);
    int level = 0;
    for (const auto& s : sources) {
        if (s.timeline()) {
            std::cout << LevelDescriber::describe(*s.timeline(), level, s.path) << "\n";
        }
        ++level;
    }
    if (!o.plot.empty() && !plot(sources, o.plot)) {
        ok = false;
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o) ||
        (o.command != "build" && o.command != "lint" && o.command != "describe")) {
        std::cerr << usage;
        return 2;
    }
    LevelCompiler compiler;
    std::string error;
    if (!compiler.loadSchema(o.schema, error)) {
        std::cerr << "levelc: " << error << "\n";
        return 2;
    }
    if (o.command == "build") {
        return build(compiler, o);
    }
    if (o.command == "lint") {
        return lint(compiler, o);
    }
    return describe(compiler, o);
}
