// Processes the X tests start: an Xvfb on a free display, a window client of
// ours (x_test_window.c), and the plumbing to talk to them.
#pragma once

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qz::test {

struct Spawned {
    pid_t pid = -1;
    int toChild = -1;    // the child's stdin
    int fromChild = -1;  // the child's stdout
};

// Starts argv[0], searched along PATH, with env added to the environment;
// its stdin and stdout become pipes of ours. extraFd stays open in the child.
inline Spawned spawn(const std::vector<std::string> &args, int extraFd = -1,
                     const std::vector<std::string> &env = {}) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    std::vector<const char *> argv;
    for (const auto &arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Should the test die midway, the servers and windows go with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd > 2 && fd != extraFd) close(fd);
        for (const auto &entry : env) putenv(const_cast<char *>(entry.c_str()));
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    return {pid, in[1], out[0]};
}

inline std::string readLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

inline void stop(Spawned &process, int signal) {
    if (process.pid <= 0) return;
    close(process.toChild);
    close(process.fromChild);
    if (signal) kill(process.pid, signal);
    waitpid(process.pid, nullptr, 0);
    process = {};
}

// Xvfb on the first free display number, which it writes to a descriptor
// of ours (-displayfd) once it accepts connections; "" if it did not start.
inline std::string startXvfb(Spawned &server) {
    int ready[2];
    if (pipe(ready) != 0) return "";
    server = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-nolisten", "tcp", "-screen",
                    "0", "640x480x24"},
                   ready[1]);
    close(ready[1]);
    const std::string number = readLine(ready[0]);
    close(ready[0]);
    return number.empty() ? std::string() : std::string(":").append(number);
}

// A window client: "<window> <bare window> <root window>" read back.
struct Windows {
    std::int32_t window = 0, bare = 0, root = 0;
};

inline Spawned startWindowClient(Windows &windows, const std::vector<std::string> &args = {}) {
    std::vector<std::string> argv{QZ_TEST_WINDOW};
    argv.insert(argv.end(), args.begin(), args.end());
    Spawned client = spawn(argv);
    unsigned long window = 0, bare = 0, root = 0;
    const std::string ids = client.pid > 0 ? readLine(client.fromChild) : "";
    if (std::sscanf(ids.c_str(), "%lu %lu %lu", &window, &bare, &root) == 3)
        windows = {static_cast<std::int32_t>(window), static_cast<std::int32_t>(bare),
                   static_cast<std::int32_t>(root)};
    return client;
}

}  // namespace qz::test
