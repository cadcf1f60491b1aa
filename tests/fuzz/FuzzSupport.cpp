// Linked into every fuzz target: what makes one seed (-seed=N) try the same inputs in every run.
// libFuzzer steers its mutations by the operands of the comparisons it traces, and some of those
// are addresses (the standard library orders pointers as integers: stack, heap and code alike) or
// names built from the process id; they must be the same from one run to the next.
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/personality.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// What the arguments and the environment take at the top of the stack, made the same whatever they
// are (up to these sizes), so that the stack starts at one address under one environment or another.
constexpr size_t stringBytes = 96 * 1024;
constexpr size_t entries = 1024;
constexpr const char* padName = "PYRELITH_FUZZ_PAD";
constexpr const char* filler = "PYRELITH_FUZZ_FILL=";

} // namespace

/// A fuzzing process runs without address randomisation and with arguments and environment of
/// one size: it starts itself again so, where the system allows (a container may refuse to turn
/// randomisation off; the process then fuzzes on as it is).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (std::getenv(padName) != nullptr) {
        return 0;
    }
    const int persona = ::personality(0xffffffff);
    const bool randomised = !(persona & ADDR_NO_RANDOMIZE);
    if (persona == -1 || (randomised && ::personality(persona | ADDR_NO_RANDOMIZE) == -1)) {
        return 0;
    }
    size_t bytes = 0;
    size_t count = 0;
    for (char** a = *argv; *a; ++a, ++count) {
        bytes += std::strlen(*a) + 1;
    }
    std::vector<char*> env;
    for (char** e = environ; *e; ++e, ++count) {
        bytes += std::strlen(*e) + 1;
        env.push_back(*e);
    }
    // Fillers bring the count of entries up, then one variable the bytes.
    const size_t padPrefix = std::strlen(padName) + 2;
    const size_t fillerBytes = std::strlen(filler) + 1;
    if (count + 1 > entries || bytes + padPrefix + fillerBytes * (entries - count - 1) > stringBytes) {
        // Too much to pad: without the randomisation at least.
        if (randomised) {
            ::execv("/proc/self/exe", *argv);
        }
        return 0;
    }
    for (size_t i = count + 1; i < entries; ++i) {
        env.push_back(const_cast<char*>(filler));
        bytes += fillerBytes;
    }
    static std::string pad = std::string(padName) + "=" + std::string(stringBytes - bytes - padPrefix, 'x');
    env.push_back(pad.data());
    env.push_back(nullptr);
    ::execve("/proc/self/exe", *argv, env.data());
    return 0;
}

/// The fuzzing process answers getpid() with one number, as the first process of a namespace of
/// its own would: writeFileAtomically names its temporary files after it. Each process still
/// writes into a folder of its own (FuzzSupport.h).
extern "C" pid_t getpid() {
    return 1;
}
