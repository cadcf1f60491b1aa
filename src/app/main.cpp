/*
 * Marks the start trace, then hands the launcher the arguments without the program name.
 */
#include "engine/base/StartTrace.h"
#include "src/app/Launcher.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    engine::StartTrace::mark("main");
    return Launcher::run(std::vector<std::string>(argv + 1, argv + argc));
}
