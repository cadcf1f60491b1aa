#pragma once
// An X server of the test's own (Xvfb), so a window test draws through a real X connection
// whatever the machine offers. Xvfb names its display on a pipe once it accepts clients, and with
// -noreset it keeps accepting them between windows. It is stopped when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>

// Under AddressSanitizer the GL driver behind SDL's renderer reports its own allocations as leaks
// once it is unloaded, with no frame of ours to tell them apart: window tests leave that path out
// of the sanitizer build.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PYRELITH_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PYRELITH_TEST_ASAN)
constexpr bool builtWithAddressSanitizer = true;
#else
constexpr bool builtWithAddressSanitizer = false;
#endif

class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x1400x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (_pid > 0) {
            char buffer[32] = {};
            std::size_t got = 0;
            while (got + 1 < sizeof buffer) {
                const ssize_t n = read(fds[0], buffer + got, 1);
                if (n <= 0 || buffer[got] == '\n') {
                    break;
                }
                ++got;
            }
            buffer[got] = 0;
            if (got > 0) {
                _display = std::string(":") + buffer;
            }
        }
        close(fds[0]);
    }
    ~OwnXServer() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    /// "" when Xvfb could not be started.
    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};
