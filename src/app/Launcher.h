#pragma once

#include <string>
#include <vector>

/// The `pyrelith` executable: reads the command line, prepares files, language and seeds, runs
/// the app on the chosen backend within its bounds, writes the screenshots and the report.
class Launcher {
public:
    /// Exit status of a bad command line.
    static constexpr int badUsage = 2;

    /// Runs the whole app; the process exit status (0 done, 1 the app or a screenshot failed,
    /// 2 a bad command line, after one line on stderr).
    static int run(const std::vector<std::string>& args);
};
