// Priority and cursor through the real library on a real X server: the test
// starts its own Xvfb on a display number the server picks itself, and a
// window of ours in a child process. Also a server that dies mid-call and a
// socket that never answers.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "child_case.h"
#include "nice_privilege.h"
#include "qztalvex.h"

namespace {

struct Spawned {
    pid_t pid = -1;
    int toChild = -1;    // the child's stdin
    int fromChild = -1;  // the child's stdout
};

// Starts argv[0], searched along PATH; its stdin and stdout become pipes of
// ours. extraFd stays open in the child.
Spawned spawn(const char *const argv[], int extraFd = -1) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Should the test die midway, the server and the window go with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd > 2 && fd != extraFd) close(fd);
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    return {pid, in[1], out[0]};
}

std::string readLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

void stop(Spawned &process, int signal) {
    if (process.pid <= 0) return;
    close(process.toChild);
    close(process.fromChild);
    if (signal) kill(process.pid, signal);
    waitpid(process.pid, nullptr, 0);
    process = {};
}

int niceOf(pid_t pid) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
}

// Xvfb on the first free display number, which it writes to a descriptor
// of ours (-displayfd) once it accepts connections; "" if it did not start.
std::string startXvfb(Spawned &server) {
    int ready[2];
    if (pipe(ready) != 0) return "";
    const std::string fd = std::to_string(ready[1]);
    const char *argv[] = {"Xvfb",    "-displayfd", fd.c_str(),   "-nolisten", "tcp",
                          "-screen", "0",          "640x480x24", nullptr};
    server = spawn(argv, ready[1]);
    close(ready[1]);
    const std::string number = readLine(ready[0]);
    close(ready[0]);
    // Appended: GCC 12 gives a false -Wrestrict on ":" + number in Release.
    return number.empty() ? std::string() : std::string(":").append(number);
}

// A window client: "<window> <bare window> <root window>" read back.
struct Windows {
    std::int32_t window = 0, bare = 0, root = 0;
};

Spawned startWindowClient(Windows &windows, const std::vector<std::string> &args = {}) {
    std::vector<const char *> argv{QZ_TEST_WINDOW};
    for (const auto &arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    Spawned client = spawn(argv.data());
    unsigned long window = 0, bare = 0, root = 0;
    const std::string ids = client.pid > 0 ? readLine(client.fromChild) : "";
    if (std::sscanf(ids.c_str(), "%lu %lu %lu", &window, &bare, &root) == 3)
        windows = {static_cast<std::int32_t>(window), static_cast<std::int32_t>(bare),
                   static_cast<std::int32_t>(root)};
    return client;
}

class OnXvfb : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        display_ = startXvfb(server_);
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }

    static void TearDownTestSuite() { stop(server_, SIGTERM); }

    void SetUp() override {
        ASSERT_FALSE(display_.empty());
        setenv("DISPLAY", display_.c_str(), 1);
        Windows windows;
        client_ = startWindowClient(windows);
        ASSERT_NE(windows.window, 0) << "the window client did not start";
        window_ = windows.window;
        bare_ = windows.bare;
        root_ = windows.root;
        ASSERT_EQ(niceOf(client_.pid), 0);
    }

    void TearDown() override { stop(client_, 0); }  // stdin closed: it leaves

    static inline Spawned server_;
    static inline std::string display_;
    Spawned client_;
    std::int32_t window_ = 0, bare_ = 0, root_ = 0;
};

TEST_F(OnXvfb, IdleThenNormalForTheWindowsOwner) {
    EXPECT_NE(qzSetPriorityIdle(window_), 0);
    EXPECT_EQ(niceOf(client_.pid), 19);
    if (qz::test::mayRaisePriority()) {
        EXPECT_NE(qzSetPriorityNormal(window_), 0);
        EXPECT_EQ(niceOf(client_.pid), 0);
    } else {
        // Raising it again is the system's to refuse, and we say so.
        EXPECT_EQ(qzSetPriorityNormal(window_), 0);
        EXPECT_EQ(niceOf(client_.pid), 19);
    }
}

TEST_F(OnXvfb, HighAndRealWhereRaisingIsAllowed) {
    const bool allowed = qz::test::mayRaisePriority();
    EXPECT_EQ(qzSetPriorityHigh(window_) != 0, allowed);
    EXPECT_EQ(niceOf(client_.pid), allowed ? -14 : 0);
    EXPECT_EQ(qzSetPriorityReal(window_) != 0, allowed);
    EXPECT_EQ(niceOf(client_.pid), allowed ? -20 : 0);
}

TEST_F(OnXvfb, WindowWithoutThePidPropertyIsStillItsCreators) {
    EXPECT_NE(qzSetPriorityIdle(bare_), 0);  // the server knows who made it
    EXPECT_EQ(niceOf(client_.pid), 19);
}

TEST_F(OnXvfb, WindowsWithoutAKnownOwnerChangeNothing) {
    const int ownNice = niceOf(getpid());
    // The root is the server's own; the others name no window (the first of
    // them in the client's own range of ids).
    const std::int32_t unknown[] = {0, window_ + 0x100, root_, 0x1ffffff0, -1, INT32_MIN};
    for (std::int32_t window : unknown) {
        EXPECT_EQ(qzSetPriorityIdle(window), 0) << window;
        EXPECT_EQ(niceOf(client_.pid), 0) << window;
    }
    EXPECT_EQ(niceOf(getpid()), ownNice);
}

TEST_F(OnXvfb, NoDisplayChangesNothing) {
    unsetenv("DISPLAY");
    EXPECT_EQ(qzSetPriorityIdle(window_), 0);
    EXPECT_EQ(niceOf(client_.pid), 0);
    setenv("DISPLAY", ":65000", 1);  // a display nobody serves
    EXPECT_EQ(qzSetPriorityIdle(window_), 0);
    EXPECT_EQ(niceOf(client_.pid), 0);
}

TEST_F(OnXvfb, CursorCountRisesAndFalls) {
    EXPECT_EQ(qzShowCursor(1), 1);
    EXPECT_EQ(qzShowCursor(1), 2);
    EXPECT_EQ(qzShowCursor(0), 1);
    EXPECT_EQ(qzShowCursor(0), 0);
}

TEST_F(OnXvfb, CursorHiddenBelowZeroAndShownAgain) {
    EXPECT_EQ(qzShowCursor(0), -1);  // hidden: the connection that hid it stays open
    EXPECT_EQ(qzShowCursor(0), -2);
    EXPECT_EQ(qzShowCursor(1), -1);
    EXPECT_EQ(qzShowCursor(1), 0);  // shown again
    // The display is still fine to use for everything else.
    EXPECT_NE(qzSetPriorityIdle(window_), 0);
    EXPECT_EQ(niceOf(client_.pid), 19);
}

// The numbers of this process's open sockets.
std::vector<int> openSockets() {
    std::vector<int> sockets;
    DIR *fds = opendir("/proc/self/fd");
    if (!fds) return sockets;
    while (const dirent *entry = readdir(fds)) {
        char link[64] = {}, path[300];
        std::snprintf(path, sizeof path, "/proc/self/fd/%s", entry->d_name);
        if (readlink(path, link, sizeof link - 1) > 0 && std::string(link).starts_with("socket:"))
            sockets.push_back(std::atoi(entry->d_name));
    }
    closedir(fds);
    return sockets;
}

// A program that closes every descriptor it did not open itself (a daemon)
// and puts its own files on the numbers: the connection that keeps the
// pointer hidden is let go, and nothing is written to or closed of what now
// sits on its numbers.
TEST_F(OnXvfb, KeptCursorConnectionNeverTouchesAnotherFile) {
    EXPECT_TRUE(qz::test::childHeld(qz::test::runInChild([] {
        const auto before = openSockets();
        if (qzShowCursor(0) != -1) return 2;
        std::vector<int> kept;
        for (int fd : openSockets())
            if (std::find(before.begin(), before.end(), fd) == before.end()) kept.push_back(fd);
        if (kept.empty()) return 3;  // nothing kept: the pointer was not hidden
        int pipes[2];
        if (pipe2(pipes, O_NONBLOCK) != 0) return 4;
        for (int fd : kept)
            if (dup2(pipes[1], fd) != fd) return 5;  // the program's own file now
        if (qzShowCursor(1) != 0) return 6;
        char byte;
        if (read(pipes[0], &byte, 1) != -1 || errno != EAGAIN) return 7;  // nothing written
        for (int fd : kept)
            if (fcntl(fd, F_GETFD) < 0) return 8;  // and nothing closed
        return 0;
    })));
}

TEST_F(OnXvfb, ClaimedPidOfAnotherUsersWindowIsNotBelieved) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    // A root process that a client of user nobody names as its window's owner.
    const pid_t victim = fork();
    ASSERT_GE(victim, 0);
    if (victim == 0) {
        for (;;) pause();
    }
    Windows windows;
    Spawned spoofer = startWindowClient(windows, {std::to_string(victim), "65534"});
    EXPECT_NE(windows.window, 0) << "the client of user nobody did not start";
    if (windows.window != 0) {
        EXPECT_NE(qzSetPriorityIdle(windows.window), 0);
        EXPECT_EQ(niceOf(victim), 0);        // not the process the property names
        EXPECT_EQ(niceOf(spoofer.pid), 19);  // but the client that made the window
    }
    stop(spoofer, 0);
    kill(victim, SIGKILL);
    waitpid(victim, nullptr, 0);
}

std::atomic<long> alarms{0};
void countAlarm(int) {
    alarms.fetch_add(1, std::memory_order_relaxed);
}

TEST_F(OnXvfb, PriorityCallsHoldUnderASignalStorm) {
    // SIGALRM every 20 us, its handler installed without SA_RESTART, so every
    // wait the calls make is interrupted again and again.
    struct sigaction storm {
    }, previous{};
    storm.sa_handler = countAlarm;
    sigemptyset(&storm.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &storm, &previous), 0);
    const itimerval every20us{{0, 20}, {0, 20}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every20us, nullptr), 0);
    int failed = 0;
    const int calls = 500;
    for (int i = 0; i < calls; ++i)
        if (qzSetPriorityIdle(window_) == 0) ++failed;
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(failed, 0) << "of " << calls;
    EXPECT_GT(alarms.load(), calls);  // the storm did blow
    EXPECT_EQ(niceOf(client_.pid), 19);
}

TEST(LostServer, CallsFailAndTheProgramLives) {
    Spawned server;
    const std::string display = startXvfb(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.c_str(), 1);
    Windows windows;
    Spawned client = startWindowClient(windows);
    ASSERT_NE(windows.window, 0);

    // A connection kept open while the pointer is hidden...
    const int start = qzShowCursor(0) + 1;
    // ...and a priority call waiting on a server that has stopped answering,
    // when the server goes away under both.
    kill(server.pid, SIGSTOP);
    std::int32_t result = -1;
    std::thread call([&] { result = qzSetPriorityIdle(windows.window); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop(server, SIGKILL);
    call.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(niceOf(client.pid), 0);
    EXPECT_EQ(qzShowCursor(1), start);  // the pointer's connection is gone: only the count moves
    EXPECT_EQ(qzSetPriorityIdle(windows.window), 0);
    stop(client, SIGKILL);
}

TEST(SilentServer, CallsGiveUpAndReturnFailure) {
    // A socket at a display's address that takes connections and never says
    // a word: the listen queue accepts them, nobody reads or writes.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    int number = 4000;
    for (; number < 4100; ++number) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                         "/tmp/.X11-unix/X%d", number);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), size) == 0) break;
    }
    ASSERT_LT(number, 4100) << "no free display address";
    ASSERT_EQ(listen(listener, 16), 0);
    const std::string display = std::string(":").append(std::to_string(number));
    setenv("DISPLAY", display.c_str(), 1);

    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(qzSetPriorityIdle(0x200001), 0);
    const int start = qzShowCursor(1) - 1;
    EXPECT_EQ(qzShowCursor(0), start);
    EXPECT_EQ(qzShowCursor(0), start - 1);  // tries to hide the pointer there, and gives up
    EXPECT_EQ(qzShowCursor(1), start);
    // They returned: only a bound no machine can miss is checked here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    close(listener);
}

}  // namespace
