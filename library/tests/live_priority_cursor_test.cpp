// Priority and cursor through the real library, one table of cases: on real
// X servers the test starts itself (Xvfb, and Xwayland under a headless
// weston) where they can show the case, on small fake servers (a socket that
// never answers, refuses with a reason, or lies about its setup lengths)
// where no real server would. Every X conversation of the library happens in
// its helper program, so the host-side cases check what the host sees: its
// descriptors, signals, children, memory map and the processes reniced.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/kcmp.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_case.h"
#include "nice_privilege.h"
#include "qztalvex.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;
using namespace qz::test;
using Clock = std::chrono::steady_clock;

// ---- processes of the test's own ------------------------------------------

int niceOf(pid_t pid) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
}

// A process's parent and name from /proc; {0, ""} once it has gone.
std::pair<pid_t, std::string> parentAndName(pid_t pid) {
    std::string text;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), text);
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > text.size())
        return {0, ""};
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return {ppid, text.substr(open + 1, close - open - 1)};
}

// The library's helper programs that this process started: each is the
// child of a small process of the host's own (see helper_process.h).
std::vector<pid_t> helpersOf(pid_t host) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent *entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const auto [parent, name] = parentAndName(pid);
        if (name == "qztalvex-x11" && parent > 0 && parentAndName(parent).first == host)
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// Waits until the process behind pidfd has ended, for at most limit.
bool endsWithin(int pidfd, std::chrono::milliseconds limit) {
    pollfd ready{pidfd, POLLIN, 0};
    const auto end = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        const int count = poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (count >= 0 || errno != EINTR) return count > 0;
    }
}

int pidfdOf(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// The process ids of every client of the server on display, as it knows them.
std::set<pid_t> clientsOf(const std::string &display) {
    Spawned probe = spawn({QZ_TEST_CLIENTS}, -1, {"DISPLAY=" + display});
    std::set<pid_t> pids;
    for (std::string line; !(line = readLine(probe.fromChild)).empty();)
        pids.insert(std::atoi(line.c_str()));
    stop(probe, 0);
    return pids;
}

bool mapsAnXLibrary() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libxcb") != std::string::npos || line.find("libXau") != std::string::npos ||
            line.find("libX11") != std::string::npos)
            return true;
    return false;
}

// ---- servers ----------------------------------------------------------------

// Xwayland as a Wayland session has it: started by a headless weston, which
// owns the X sockets and names the display in its log.
std::string startXwayland(Spawned &server, std::string &runtimeDir) {
    char dir[] = "/tmp/qz-weston-XXXXXX";
    if (!mkdtemp(dir)) return "";
    runtimeDir = dir;
    const std::string log = runtimeDir + "/weston.log";
    server = spawn({"weston", "--backend=headless-backend.so", "--xwayland", "--idle-time=0",
                    "--socket=wayland-qz", "--log=" + log},
                   -1, {"XDG_RUNTIME_DIR=" + runtimeDir});
    static constexpr std::string_view kListening = "xserver listening on display ";
    for (auto end = Clock::now() + 15s; Clock::now() < end; std::this_thread::sleep_for(50ms)) {
        std::ifstream text(log);
        for (std::string line; std::getline(text, line);)
            if (const auto at = line.find(kListening); at != std::string::npos)
                return line.substr(at + kListening.size());
        if (waitpid(server.pid, nullptr, WNOHANG) == server.pid) break;
    }
    return "";
}

// A socket at a display's abstract address, served by a thread of ours.
class FakeServer {
  public:
    enum class Kind { Silent, Refusing, Lying };

    explicit FakeServer(Kind kind) : kind_(kind) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int number = 4000; number < 4200 && display_.empty(); ++number) {
            const auto [address, size] = abstractAddress(number);
            if (bind(listener_, reinterpret_cast<const sockaddr *>(&address), size) == 0)
                display_ = ":" + std::to_string(number);
        }
        if (display_.empty() || listen(listener_, 128) != 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
        if (kind_ != Kind::Silent) serving_ = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        if (serving_.joinable()) {
            close(stop_[1]);
            serving_.join();
            close(stop_[0]);
        }
        close(listener_);
    }
    const std::string &display() const { return display_; }

    static std::pair<sockaddr_un, socklen_t> abstractAddress(int number) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                         "/tmp/.X11-unix/X%d", number);
        return {address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)};
    }

  private:
    void serve() {
        for (;;) {
            pollfd fds[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno == EINTR) continue;
            if (fds[1].revents) return;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            char request[256];
            (void)!read(client, request, sizeof request);  // the setup request, whatever it says
            const std::vector<std::uint8_t> reply = kind_ == Kind::Refusing ? refusal() : lie();
            (void)!write(client, reply.data(), reply.size());
            close(client);
        }
    }

    // Setup failed, with a reason, as a server that wants credentials says.
    static std::vector<std::uint8_t> refusal() {
        static constexpr char kReason[] =
            "Authorization required, but no authorization protocol specified";
        const std::size_t length = sizeof kReason - 1, padded = (length + 3) / 4 * 4;
        std::vector<std::uint8_t> reply(8 + padded, 0);
        reply[1] = static_cast<std::uint8_t>(length);
        reply[2] = 11;
        reply[6] = static_cast<std::uint8_t>(padded / 4);
        std::memcpy(reply.data() + 8, kReason, length);
        return reply;
    }

    // Setup accepted, with a block too short for the vendor string, formats
    // and 255 screens it announces.
    static std::vector<std::uint8_t> lie() {
        std::vector<std::uint8_t> reply(40, 0);
        reply[0] = 1;
        reply[2] = 11;
        reply[6] = 8;  // 32 bytes follow the header
        reply[12] = 0x00;
        reply[14] = 0x20;  // resource id base 0x200000
        reply[16] = 0xff;
        reply[17] = 0xff;
        reply[18] = 0x1f;  // resource id mask 0x1fffff
        reply[24] = 0xff;
        reply[25] = 0xff;  // vendor length 65535
        reply[28] = 255;   // screens
        reply[29] = 255;   // formats
        return reply;
    }

    Kind kind_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::string display_;
    std::thread serving_;
};

// ---- the servers the cases run on, started once each ------------------------

enum Server : unsigned { Xvfb = 1, Xwayland = 2, Silent = 4, Refusing = 8, Lying = 16 };
constexpr unsigned kReal = Xvfb | Xwayland;

const char *nameOf(Server server) {
    switch (server) {
        case Xvfb:
            return "Xvfb";
        case Xwayland:
            return "Xwayland";
        case Silent:
            return "Silent";
        case Refusing:
            return "Refusing";
        case Lying:
            return "Lying";
    }
    return "";
}

struct Servers : ::testing::Environment {
    void TearDown() override {
        stop(xvfb, SIGTERM);
        stop(weston, SIGTERM);
        if (!westonDir.empty()) std::system(("rm -rf '" + westonDir + "'").c_str());
        fakes.clear();
    }

    // The display of server, started at first use; "" with why in reason.
    std::string display(Server server, std::string &reason) {
        switch (server) {
            case Xvfb:
                if (xvfbDisplay.empty()) xvfbDisplay = startXvfb(xvfb);
                if (xvfbDisplay.empty()) reason = "Xvfb did not start";
                return xvfbDisplay;
            case Xwayland:
                if (westonDisplay.empty() && !westonTried) {
                    westonTried = true;
                    westonDisplay = startXwayland(weston, westonDir);
                }
                if (westonDisplay.empty())
                    reason = "weston with Xwayland did not start (packages weston, xwayland)";
                return westonDisplay;
            default:
                break;
        }
        auto &fake = fakes[server];
        if (!fake) {
            const auto kind = server == Silent     ? FakeServer::Kind::Silent
                              : server == Refusing ? FakeServer::Kind::Refusing
                                                   : FakeServer::Kind::Lying;
            fake = std::make_unique<FakeServer>(kind);
        }
        if (fake->display().empty()) reason = "no free display address for a fake server";
        return fake->display();
    }

    Spawned xvfb, weston;
    std::string xvfbDisplay, westonDisplay, westonDir;
    bool westonTried = false;
    std::map<Server, std::unique_ptr<FakeServer>> fakes;
};

Servers *servers = static_cast<Servers *>(::testing::AddGlobalTestEnvironment(new Servers));

// What a case gets: the display (already in $DISPLAY) and, on a real
// server, a window of a client of ours with its process.
struct Session {
    Server server;
    std::string display;
    Spawned client;
    Windows windows;
};

// ---- the cases --------------------------------------------------------------

void idleThenNormalForTheOwner(Session &s) {
    EXPECT_NE(qzSetPriorityIdle(s.windows.window), 0);
    EXPECT_EQ(niceOf(s.client.pid), 19);
    // Raising it again is the system's to refuse, and the call says so.
    const bool allowed = qz::test::mayRaisePriority();
    EXPECT_EQ(qzSetPriorityNormal(s.windows.window) != 0, allowed);
    EXPECT_EQ(niceOf(s.client.pid), allowed ? 0 : 19);
}

void highAndRealWhereRaisingIsAllowed(Session &s) {
    const bool allowed = qz::test::mayRaisePriority();
    EXPECT_EQ(qzSetPriorityHigh(s.windows.window) != 0, allowed);
    EXPECT_EQ(niceOf(s.client.pid), allowed ? -14 : 0);
    EXPECT_EQ(qzSetPriorityReal(s.windows.window) != 0, allowed);
    EXPECT_EQ(niceOf(s.client.pid), allowed ? -20 : 0);
}

void windowWithoutThePidPropertyIsItsCreators(Session &s) {
    EXPECT_NE(qzSetPriorityIdle(s.windows.bare), 0);  // the server knows who made it
    EXPECT_EQ(niceOf(s.client.pid), 19);
}

void windowsWithoutAKnownOwnerChangeNothing(Session &s) {
    const int ownNice = niceOf(getpid());
    // The root is the server's own; the others name no window (the first of
    // them in the client's own range of ids).
    for (std::int32_t window :
         {0, s.windows.window + 0x100, s.windows.root, 0x1ffffff0, -1, INT32_MIN}) {
        EXPECT_EQ(qzSetPriorityIdle(window), 0) << window;
        EXPECT_EQ(niceOf(s.client.pid), 0) << window;
    }
    EXPECT_EQ(niceOf(getpid()), ownNice);
}

void noDisplayChangesNothing(Session &s) {
    unsetenv("DISPLAY");
    EXPECT_EQ(qzSetPriorityIdle(s.windows.window), 0);
    setenv("DISPLAY", ":65000", 1);  // a display nobody serves
    EXPECT_EQ(qzSetPriorityIdle(s.windows.window), 0);
    EXPECT_EQ(niceOf(s.client.pid), 0);
}

// Hidden below zero: a helper of ours stays connected to the server for as
// long as the count says so, and no longer.
void cursorHiddenBelowZeroAndShownAgain(Session &s) {
    EXPECT_EQ(qzShowCursor(1), 1);
    EXPECT_EQ(qzShowCursor(0), 0);
    EXPECT_TRUE(helpersOf(getpid()).empty());
    EXPECT_EQ(qzShowCursor(0), -1);
    const auto hiding = helpersOf(getpid());
    ASSERT_EQ(hiding.size(), 1u);
    EXPECT_TRUE(clientsOf(s.display).count(hiding[0])) << "the hiding helper is no client";
    EXPECT_EQ(qzShowCursor(0), -2);
    EXPECT_EQ(qzShowCursor(1), -1);
    EXPECT_EQ(helpersOf(getpid()), hiding);  // the same helper all along
    EXPECT_EQ(qzShowCursor(1), 0);
    EXPECT_TRUE(helpersOf(getpid()).empty());  // ended and reaped
    EXPECT_FALSE(clientsOf(s.display).count(hiding[0]));
    // The display is still fine for everything else.
    EXPECT_NE(qzSetPriorityIdle(s.windows.window), 0);
    EXPECT_EQ(niceOf(s.client.pid), 19);
}

// The helper gets none of the host's descriptors and an environment of what
// X needs alone.
void helperInheritsNothingOfTheHost(Session &s) {
    int open[2];
    ASSERT_EQ(pipe(open), 0);  // inheritable: no close-on-exec
    setenv("QZ_SECRET", "must-not-reach-the-helper", 1);
    ASSERT_EQ(qzShowCursor(0), -1);
    const auto hiding = helpersOf(getpid());
    ASSERT_EQ(hiding.size(), 1u);
    struct stat ours {};
    fstat(open[0], &ours);
    const std::string fds = "/proc/" + std::to_string(hiding[0]) + "/fd";
    DIR *dir = opendir(fds.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent *entry = readdir(dir)) {
        struct stat theirs {};
        if (entry->d_name[0] == '.' || stat((fds + "/" + entry->d_name).c_str(), &theirs) != 0)
            continue;
        EXPECT_FALSE(theirs.st_ino == ours.st_ino && theirs.st_dev == ours.st_dev)
            << "descriptor " << entry->d_name << " is the host's pipe";
    }
    closedir(dir);
    std::ifstream environ("/proc/" + std::to_string(hiding[0]) + "/environ");
    std::set<std::string> names;
    for (std::string entry; std::getline(environ, entry, '\0');)
        names.insert(entry.substr(0, entry.find('=')));
    for (const auto &name : names)
        EXPECT_TRUE(name == "DISPLAY" || name == "XAUTHORITY" || name == "HOME") << name;
    EXPECT_TRUE(names.count("DISPLAY"));
    EXPECT_EQ(qzShowCursor(1), 0);
    unsetenv("QZ_SECRET");
    close(open[0]);
    close(open[1]);
    (void)s;
}

// A fork child has a count of its own from 0; its calls, its exit and its
// static destructors leave the parent's helper, and the hidden pointer, be.
void forkWhileHidingLeavesTheParentsPointerHidden(Session &s) {
    ASSERT_EQ(qzShowCursor(0), -1);
    const auto hiding = helpersOf(getpid());
    ASSERT_EQ(hiding.size(), 1u);
    const int child = qz::test::runInChild([] {
        if (qzShowCursor(1) != 1) return 2;
        if (qzShowCursor(0) != 0) return 3;
        std::exit(0);  // static destructors and all
    });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(helpersOf(getpid()), hiding);
    EXPECT_TRUE(clientsOf(s.display).count(hiding[0])) << "the pointer is no longer hidden";
    EXPECT_EQ(qzShowCursor(1), 0);  // the parent's count went on from -1
    EXPECT_TRUE(helpersOf(getpid()).empty());
}

// However the host ends, the helper follows it.
void hostKilledWhileHidingTakesTheHelper(Session &) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        pid_t helper = 0;
        if (qzShowCursor(0) == -1 && helpersOf(getpid()).size() == 1)
            helper = helpersOf(getpid())[0];
        (void)!write(report[1], &helper, sizeof helper);
        for (;;) pause();
    }
    close(report[1]);
    pid_t helper = 0;
    ASSERT_EQ(read(report[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
    close(report[0]);
    ASSERT_GT(helper, 0) << "the host did not hide the pointer";
    const int watch = pidfdOf(helper);
    ASSERT_GE(watch, 0);
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    EXPECT_TRUE(endsWithin(watch, 1000ms)) << "the helper outlived its host";
    close(watch);
}

// A host that reaps every child it has and counts SIGCHLD sees nothing of
// the library's helpers.
std::atomic<int> childSignals{0};
void countChildSignal(int) {
    childSignals.fetch_add(1);
}

void hostReapingEveryChildSeesNoneOfOurs(Session &s) {
    const std::int32_t window = s.windows.window;
    EXPECT_EQ(qz::test::runInChild([window] {
                  struct sigaction action {};
                  action.sa_handler = countChildSignal;
                  sigaction(SIGCHLD, &action, nullptr);
                  std::atomic<bool> done{false};
                  std::atomic<int> reaped{0};
                  std::thread reaper([&] {
                      while (!done)
                          if (waitpid(-1, nullptr, WNOHANG) > 0) reaped.fetch_add(1);
                  });
                  const bool set = qzSetPriorityIdle(window) != 0;
                  const bool hid = qzShowCursor(0) == -1 && qzShowCursor(1) == 0;
                  done = true;
                  reaper.join();
                  if (!set || !hid) return 2;
                  if (childSignals.load() != 0) return 3;
                  return reaped.load() == 0 ? 0 : 4;
              }),
              0);
}

// After the calls, nothing of X is loaded in the caller.
void noXLibraryInTheCaller(Session &s) {
    EXPECT_NE(qzSetPriorityIdle(s.windows.window), 0);
    EXPECT_EQ(qzShowCursor(0), -1);
    EXPECT_EQ(qzShowCursor(1), 0);
    EXPECT_FALSE(mapsAnXLibrary());
}

// SIGALRM every 20 us, its handler installed without SA_RESTART: every wait
// the calls make is cut short again and again.
std::atomic<long> alarms{0};
void countAlarm(int) {
    alarms.fetch_add(1, std::memory_order_relaxed);
}

void priorityCallsHoldUnderASignalStorm(Session &s) {
    struct sigaction storm {
    }, previous{};
    storm.sa_handler = countAlarm;
    sigemptyset(&storm.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &storm, &previous), 0);
    const long before = alarms.load();
    const itimerval every20us{{0, 20}, {0, 20}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every20us, nullptr), 0);
    int failed = 0;
    const int calls = 40;
    for (int i = 0; i < calls; ++i)
        if (qzSetPriorityIdle(s.windows.window) == 0) ++failed;
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(failed, 0) << "of " << calls;
    EXPECT_GT(alarms.load() - before, calls);  // the storm did blow
    EXPECT_EQ(niceOf(s.client.pid), 19);
}

// A client of user nobody names a root process in its window's _NET_WM_PID:
// the server's own record of who made the window is what counts.
void claimedPidOfAnotherUsersWindowIsNotBelieved(Session &) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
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

// A process of user nobody answers on a display's abstract socket and relays
// to the real server: whatever it relays, nobody is reniced.
void anotherUsersProxyIsNotBelieved(Session &s) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a relay as another user";
    const std::string real = s.display.substr(1);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t relay = fork();
    ASSERT_GE(relay, 0);
    if (relay == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int number = 4300;
        for (; number < 4500; ++number) {
            const auto [address, size] = FakeServer::abstractAddress(number);
            if (bind(listener, reinterpret_cast<const sockaddr *>(&address), size) == 0) break;
        }
        if (number == 4500 || listen(listener, 16) != 0) _exit(3);
        (void)!write(ready[1], &number, sizeof number);
        signal(SIGCHLD, SIG_IGN);
        for (;;) {
            const int in = accept(listener, nullptr, nullptr);
            if (in < 0) continue;
            if (fork() == 0) {
                const int out = socket(AF_UNIX, SOCK_STREAM, 0);
                const auto [address, size] = FakeServer::abstractAddress(std::atoi(real.c_str()));
                if (connect(out, reinterpret_cast<const sockaddr *>(&address), size) != 0) _exit(4);
                pollfd fds[] = {{in, POLLIN, 0}, {out, POLLIN, 0}};
                char buffer[65536];
                for (;;) {
                    if (poll(fds, 2, -1) < 0) continue;
                    for (int i = 0; i < 2; ++i) {
                        if (!fds[i].revents) continue;
                        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                        if (got <= 0 || write(fds[1 - i].fd, buffer, got) != got) _exit(0);
                    }
                }
            }
            close(in);
        }
    }
    close(ready[1]);
    int number = 0;
    const bool started = read(ready[0], &number, sizeof number) == sizeof number;
    close(ready[0]);
    if (started) {
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
        EXPECT_EQ(qzSetPriorityIdle(s.windows.window), 0);
        EXPECT_EQ(niceOf(s.client.pid), 0);
    }
    kill(relay, SIGKILL);
    waitpid(relay, nullptr, 0);
    EXPECT_TRUE(started) << "the relay did not start";
}

// Authority files that would hold a connection for ever or for long: each
// call still ends by its deadline, with the caller's own nice untouched.
void hostileAuthorityFilesAreBounded(Session &s) {
    char dir[] = "/tmp/qz-xauth-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/fifo", huge = std::string(dir) + "/huge";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int file = open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(ftruncate(file, 2LL << 30), 0);  // 2 GB, all of it holes
    close(file);
    for (const std::string &authority : {fifo, huge, std::string("/proc/kmsg")}) {
        setenv("XAUTHORITY", authority.c_str(), 1);
        const auto began = Clock::now();
        const std::int32_t set = qzSetPriorityIdle(s.windows.window);
        const int hidden = qzShowCursor(0);
        const int shown = qzShowCursor(1);
        EXPECT_LT(Clock::now() - began, 10s) << authority;  // three calls of 1.5 s at most
        EXPECT_EQ(hidden + 1, shown) << authority;
        EXPECT_TRUE(set == 0 || niceOf(s.client.pid) == 19) << authority;
    }
    unsetenv("XAUTHORITY");
    EXPECT_TRUE(helpersOf(getpid()).empty());
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// A server that goes away while the pointer is hidden and while a call waits
// on it: the calls fail, and the count goes on.
void lostServerFailsTheCalls(Session &) {
    Spawned server;
    const std::string display = startXvfb(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.c_str(), 1);
    Windows windows;
    Spawned client = startWindowClient(windows);
    ASSERT_NE(windows.window, 0);
    const int start = qzShowCursor(0) + 1;
    kill(server.pid, SIGSTOP);
    std::int32_t result = -1;
    std::thread call([&] { result = qzSetPriorityIdle(windows.window); });
    std::this_thread::sleep_for(200ms);
    stop(server, SIGKILL);
    call.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(niceOf(client.pid), 0);
    EXPECT_EQ(qzShowCursor(1), start);
    EXPECT_EQ(qzSetPriorityIdle(windows.window), 0);
    EXPECT_TRUE(helpersOf(getpid()).empty());
    stop(client, SIGKILL);
}

// A server that says nothing, refuses, or lies: failure values, the count
// moves, nothing reaches the caller's descriptor 2, the caller lives.
void badServerGivesFailureValues(Session &s) {
    char path[] = "/tmp/qz-stderr-XXXXXX";
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    unlink(path);
    const int saved = dup(2);
    dup2(capture, 2);
    const std::int32_t set = qzSetPriorityIdle(0x200001);
    const int hidden = qzShowCursor(0);
    const int shown = qzShowCursor(1);
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(set, 0);
    EXPECT_EQ(hidden + 1, shown);
    struct stat written {};
    fstat(capture, &written);
    EXPECT_EQ(written.st_size, 0) << "the caller's descriptor 2 was written to";
    close(capture);
    EXPECT_TRUE(helpersOf(getpid()).empty());
    (void)s;
}

// Eight threads lower the count at once against a server that never
// answers: no call waits for another's helper.
void eightThreadsAgainstASilentServer(Session &) {
    const int start = qzShowCursor(1) - 1;
    ASSERT_EQ(qzShowCursor(0), start);
    const auto began = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { qzShowCursor(0); });
    for (auto &thread : threads) thread.join();
    EXPECT_LT(Clock::now() - began, 2s);
    EXPECT_EQ(qzShowCursor(1), start - 7);
    for (int i = 0; i < 7; ++i) qzShowCursor(1);
    EXPECT_EQ(qzShowCursor(0), start - 1);
    EXPECT_EQ(qzShowCursor(1), start);
}

// A SIGPIPE sent to the host while a call waits reaches the host's handler.
std::atomic<int> pipeSignals{0};
void countPipeSignal(int) {
    pipeSignals.fetch_add(1);
}

void sigpipeDuringACallReachesTheHost(Session &) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = countPipeSignal;
    ASSERT_EQ(sigaction(SIGPIPE, &action, &previous), 0);
    const int before = pipeSignals.load();
    std::atomic<bool> inCall{false};
    std::int32_t result = -1;
    std::thread call([&] {
        inCall = true;
        result = qzSetPriorityIdle(0x200001);
    });
    while (!inCall) std::this_thread::yield();
    std::this_thread::sleep_for(300ms);  // well inside the call's 1.5 s
    pthread_kill(call.native_handle(), SIGPIPE);
    call.join();
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pipeSignals.load(), before + 1);
}

// A host not allowed to make processes (here a seccomp filter turns clone
// away, as a sandbox would) gets the failure value.
bool forbidProcesses() {
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(rules)), rules};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void noProcessesAllowedGivesFailureValues(Session &s) {
    const std::int32_t window = s.windows.window;
    EXPECT_EQ(qz::test::runInChild([window] {
                  if (!forbidProcesses()) return 2;
                  if (qzSetPriorityIdle(window) != 0) return 3;
                  if (qzShowCursor(0) != -1 || qzShowCursor(1) != 0) return 4;
                  return 0;
              }),
              0);
    EXPECT_EQ(niceOf(s.client.pid), 0);
}

// ---- the helper's start, whatever the host --------------------------------

// The helper's parent: the supervisor, a process of the host's own.
pid_t supervisorOf(pid_t helper) {
    return parentAndName(helper).first;
}

// Whether two processes share one address space.
bool shareMemory(pid_t a, pid_t b) {
    return syscall(SYS_kcmp, a, b, KCMP_VM, 0, 0) == 0;
}

// Private_Dirty of a process, in kB, from its smaps_rollup; -1 unread.
long privateDirtyKb(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Private_Dirty:", 0) == 0) return std::atol(line.c_str() + 14);
    return -1;
}

// A host with 2 GiB resident and one with 30,000 mappings: the calls
// succeed, and nothing of the host is copied for the helper: the process
// between host and helper shares the host's memory.
void largeHostsAreNotCopied(Session &s) {
    const std::int32_t window = s.windows.window;
    for (const int shape : {0, 1}) {
        EXPECT_EQ(qz::test::runInChild([window, shape] {
                      if (shape == 0) {
                          const std::size_t size = std::size_t{2} << 30;
                          void *big = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
                          if (big == MAP_FAILED) return 2;
                      } else {
                          const long page = sysconf(_SC_PAGESIZE);
                          for (int i = 0; i < 30000; ++i) {
                              // Alternate protections keep the mappings apart.
                              if (mmap(nullptr, static_cast<std::size_t>(page),
                                       i % 2 ? PROT_READ : PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED)
                                  return 3;
                          }
                      }
                      if (qzSetPriorityIdle(window) == 0) return 4;
                      if (qzShowCursor(0) != -1) return 5;
                      const auto hiding = helpersOf(getpid());
                      if (hiding.size() != 1) return 6;
                      if (!shareMemory(getpid(), supervisorOf(hiding[0]))) return 7;
                      if (qzShowCursor(1) != 0) return 8;
                      return 0;
                  }),
                  0)
            << (shape == 0 ? "2 GiB resident" : "30,000 mappings");
        EXPECT_EQ(niceOf(s.client.pid), 19);
    }
}

// The host rewrites 256 MB while the pointer is hidden: none of it becomes
// memory of the library's processes (the supervisor's is the host's own).
void rewrittenHostMemoryIsNotKeptWhileHidden(Session &) {
    const std::size_t size = std::size_t{256} << 20;
    auto *block = static_cast<char *>(
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 1, size);
    ASSERT_EQ(qzShowCursor(0), -1);
    const auto hiding = helpersOf(getpid());
    ASSERT_EQ(hiding.size(), 1u);
    std::memset(block, 2, size);
    const pid_t supervisor = supervisorOf(hiding[0]);
    EXPECT_TRUE(shareMemory(getpid(), supervisor)) << "the supervisor has memory of its own";
    const long helperKb = privateDirtyKb(hiding[0]);
    EXPECT_GE(helperKb, 0);
    EXPECT_LT(helperKb, 64 * 1024) << "the helper holds a copy of the host";
    EXPECT_EQ(qzShowCursor(1), 0);
    munmap(block, size);
}

// A subreaper host, and pid 1 of a pid namespace: the kernel hands them
// every orphan below them. Against a server that never answers, each call
// runs to its deadline and its helper is killed there: still no SIGCHLD,
// and waitpid(-1) finds no child at all.
int quietAgainstASilentServer() {
    struct sigaction action {};
    action.sa_handler = countChildSignal;
    sigaction(SIGCHLD, &action, nullptr);
    if (qzSetPriorityIdle(0x200001) != 0) return 10;
    if (qzShowCursor(0) != -1 || qzShowCursor(1) != 0) return 11;
    std::this_thread::sleep_for(100ms);  // time for any late signal
    if (childSignals.load() != 0) return 12;
    errno = 0;
    if (waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) return 13;
    return 0;
}

void reapingHostsSeeNothingAtTheDeadline(Session &) {
    EXPECT_EQ(qz::test::runInChild([] {
                  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 2;
                  return quietAgainstASilentServer();
              }),
              0)
        << "subreaper host";
    const int status = qz::test::runInChild([] {
        if (unshare(CLONE_NEWPID) != 0) return qz::test::kChildSkipped;
        return qz::test::runInChild([] {
            if (getpid() != 1) return 3;
            return quietAgainstASilentServer();
        });
    });
    QZ_SKIP_IF_CHILD_SKIPPED(status, "no pid namespace of its own here");
    EXPECT_EQ(status, 0) << "pid 1 host";
}

// RLIMIT_NOFILE 8 with the standard streams open: five descriptors free.
void fewDescriptorsAreEnough(Session &s) {
    const std::int32_t window = s.windows.window;
    EXPECT_EQ(qz::test::runInChild([window] {
                  syscall(SYS_close_range, 3, ~0U, 0);
                  const rlimit eight{8, 8};
                  if (setrlimit(RLIMIT_NOFILE, &eight) != 0) return 2;
                  if (qzSetPriorityIdle(window) == 0) return 3;
                  if (qzShowCursor(0) != -1 || helpersOf(getpid()).size() != 1) return 4;
                  if (qzShowCursor(1) != 0 || !helpersOf(getpid()).empty()) return 5;
                  return 0;
              }),
              0);
    EXPECT_EQ(niceOf(s.client.pid), 19);
}

// clone3 turned away with ENOSYS, as container runtimes' default filters
// do: the older clone starts the supervisor and the helper.
void withoutClone3TheOlderCloneServes(Session &s) {
    const std::int32_t window = s.windows.window;
    EXPECT_EQ(qz::test::runInChild([window] {
                  sock_filter rules[] = {
                      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
                      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
                      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                  };
                  const sock_fprog program{static_cast<unsigned short>(std::size(rules)), rules};
                  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
                      return 2;
                  if (syscall(SYS_clone3, nullptr, 0) != -1 || errno != ENOSYS) return 3;
                  if (qzSetPriorityIdle(window) == 0) return 4;
                  if (qzShowCursor(0) != -1 || helpersOf(getpid()).size() != 1) return 5;
                  if (qzShowCursor(1) != 0 || !helpersOf(getpid()).empty()) return 6;
                  return 0;
              }),
              0);
    EXPECT_EQ(niceOf(s.client.pid), 19);
}

// Another thread forks during a priority call, and its children hold a copy
// of the call's channel far past the deadline: the helper still learns the
// call is over when it is, so the call ends before its deadline.
void forkDuringAPriorityCallDoesNotStretchIt(Session &s) {
    std::atomic<bool> done{false};
    std::vector<pid_t> children;
    std::thread forker([&] {
        while (!done) {
            const pid_t child = fork();
            if (child == 0) {
                std::this_thread::sleep_for(3s);
                _exit(0);
            }
            if (child > 0) children.push_back(child);
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto began = Clock::now();
    const std::int32_t set = qzSetPriorityIdle(s.windows.window);
    const auto took = Clock::now() - began;
    done = true;
    forker.join();
    for (const pid_t child : children) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    EXPECT_NE(set, 0);
    EXPECT_LT(took, 1500ms) << "the call ran to its deadline";
    EXPECT_FALSE(children.empty());
}

// The host execs while the pointer is hidden: the helper ends, the pointer
// comes back on the server, and the new program runs on.
void hostExecWhileHiddenShowsThePointer(Session &s) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        pid_t helper = 0;
        if (qzShowCursor(0) == -1 && helpersOf(getpid()).size() == 1)
            helper = helpersOf(getpid())[0];
        (void)!write(report[1], &helper, sizeof helper);
        execlp("sleep", "sleep", "3", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(report[1]);
    pid_t helper = 0;
    ASSERT_EQ(read(report[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
    close(report[0]);
    ASSERT_GT(helper, 0) << "the host did not hide the pointer";
    const int watch = pidfdOf(helper);
    EXPECT_TRUE(watch < 0 || endsWithin(watch, 1000ms)) << "the helper outlived the exec";
    if (watch >= 0) close(watch);
    EXPECT_FALSE(clientsOf(s.display).count(helper));
    EXPECT_EQ(parentAndName(host).second, "sleep");  // the new program runs on
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
}

// The host in a pid namespace of its own that still sees its parent's /proc
// (unshare -p -f without remounting it): /proc numbers processes otherwise
// than the host does, and the pointer still comes back at 0, with no
// descriptor left behind.
int openDescriptors() {
    int count = 0;
    DIR *fds = opendir("/proc/self/fd");
    if (!fds) return -1;
    while (const dirent *entry = readdir(fds)) count += entry->d_name[0] != '.';
    closedir(fds);
    return count;
}

void hidingEndsUnderAnotherNamespacesProc(Session &s) {
    const std::string display = s.display;
    const int status = qz::test::runInChild([display] {
        if (unshare(CLONE_NEWPID) != 0) return qz::test::kChildSkipped;
        return qz::test::runInChild([display] {
            const int before = openDescriptors();
            for (int pair = 0; pair < 3; ++pair) {
                if (qzShowCursor(0) != -1) return 2;
                if (qzShowCursor(1) != 0) return 3;
            }
            if (openDescriptors() != before) return 4;
            return 0;
        });
    });
    QZ_SKIP_IF_CHILD_SKIPPED(status, "no pid namespace of its own here");
    EXPECT_EQ(status, 0);
    // The server lost every hiding helper.
    for (const pid_t client : clientsOf(display))
        EXPECT_NE(parentAndName(client).second, "qztalvex-x11");
}

// The library loaded from other directories: one whose name holds a
// newline (where /proc/self/maps writes "\012", which names another
// directory, one with a program of somebody else's in it), and one that
// anybody may write to. The helper is run from the first, from neither
// impostor, and not at all from the second.
struct LibraryCopy {
    std::string directory;
    bool made = false;
};

LibraryCopy copyLibraryTo(const std::string &directory, mode_t mode) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(directory + "/qztalvex", error);
    fs::copy_file(std::string(QZ_LIBRARY_DIR) + "/libqztalvex.so", directory + "/libqztalvex.so",
                  fs::copy_options::overwrite_existing, error);
    if (error) return {directory, false};
    fs::copy_file(std::string(QZ_LIBRARY_DIR) + "/qztalvex/qztalvex-x11",
                  directory + "/qztalvex/qztalvex-x11", fs::copy_options::overwrite_existing,
                  error);
    chmod(directory.c_str(), mode);
    return {directory, !error};
}

// A program that leaves a mark where it was run from.
void plantImpostor(const std::string &directory, const std::string &mark) {
    std::filesystem::create_directories(directory + "/qztalvex");
    const std::string program = directory + "/qztalvex/qztalvex-x11";
    std::ofstream(program) << "#!/bin/sh\ntouch '" << mark << "'\n";
    chmod(program.c_str(), 0755);
}

// qzSetPriorityIdle of the copy, in a child: its result, or -1.
int idleThroughCopy(const std::string &directory, std::int32_t window) {
    return qz::test::runInChild([&directory, window] {
        void *library = dlopen((directory + "/libqztalvex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return 90;
        auto *idle =
            reinterpret_cast<std::int32_t (*)(std::int32_t)>(dlsym(library, "qzSetPriorityIdle"));
        Dl_info info{};
        if (!idle || dladdr(reinterpret_cast<void *>(idle), &info) == 0 ||
            std::string(info.dli_fname).find(directory) != 0)
            return 91;  // not the copy that was asked for
        return idle(window) != 0 ? 1 : 0;
    });
}

void libraryDirectoriesAreChecked(Session &s) {
    char top[] = "/tmp/qz-libdir-XXXXXX";
    ASSERT_NE(mkdtemp(top), nullptr);
    chmod(top, 0755);
    const std::string mark = std::string(top) + "/impostor-ran";

    const LibraryCopy open = copyLibraryTo(std::string(top) + "/open", 01777);
    ASSERT_TRUE(open.made);
    EXPECT_EQ(idleThroughCopy(open.directory, s.windows.window), 0) << "world-writable directory";
    EXPECT_EQ(niceOf(s.client.pid), 0);

    const LibraryCopy newline = copyLibraryTo(std::string(top) + "/a\nb", 0755);
    ASSERT_TRUE(newline.made);
    plantImpostor(std::string(top) + "/a\\012b", mark);
    EXPECT_EQ(idleThroughCopy(newline.directory, s.windows.window), 1) << "newline in the name";
    EXPECT_EQ(niceOf(s.client.pid), 19);
    EXPECT_FALSE(std::filesystem::exists(mark)) << "a program beside another directory ran";
    std::filesystem::remove_all(top);
}

// A client of another user makes a window, leaves its connection to a
// child and ends; its id goes to a process of a third user that never
// spoke to X. The server still names the id: nobody is reniced.
void reusedOwnerIdReachesNobody(Session &s) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run clients as other users and pick ids";
    Windows windows;
    Spawned owner = startWindowClient(windows, {"0", "65534", "keep"});
    ASSERT_NE(windows.window, 0) << "the client of user nobody did not start";
    const pid_t gone = owner.pid;
    waitpid(gone, nullptr, 0);  // it has left its connection behind
    owner.pid = -1;
    EXPECT_TRUE(clientsOf(s.display).count(gone)) << "the server no longer names the id";
    pid_t newcomer = -1;
    for (int attempt = 0; attempt < 50 && newcomer != gone; ++attempt) {
        if (newcomer > 0) {
            kill(newcomer, SIGKILL);
            waitpid(newcomer, nullptr, 0);
        }
        std::ofstream("/proc/sys/kernel/ns_last_pid") << gone - 1 << std::flush;
        newcomer = fork();
        if (newcomer == 0) {
            if (setgid(65533) != 0 || setuid(65533) != 0) _exit(2);
            for (;;) pause();
        }
    }
    if (newcomer == gone) {
        EXPECT_EQ(qzSetPriorityIdle(windows.window), 0);
        EXPECT_EQ(niceOf(newcomer), 0) << "the newcomer was reniced";
    }
    kill(newcomer, SIGKILL);
    waitpid(newcomer, nullptr, 0);
    close(owner.toChild);  // the keeper leaves
    close(owner.fromChild);
    if (newcomer != gone) GTEST_SKIP() << "the freed id went to another process each time";
}

// Inside a user namespace that maps nobody, the server's user and the
// caller's both show as the overflow uid: not the caller's own server.
void overflowUidIsNobodysOwn(Session &s) {
    const std::int32_t window = s.windows.window;
    const int status = qz::test::runInChild([window] {
        if (unshare(CLONE_NEWUSER) != 0) return qz::test::kChildSkipped;
        if (geteuid() != 65534) return 2;
        return qzSetPriorityIdle(window) == 0 ? 0 : 3;
    });
    QZ_SKIP_IF_CHILD_SKIPPED(status, "no user namespace here");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(niceOf(s.client.pid), 0);
}

// An Xvfb of the case's own with extensions turned off, its words going
// nowhere: this Xvfb may fail as a client leaves when one is off, so each
// serves one call. Its display, "" if it did not start.
std::string startTrimmedXvfb(Spawned &server, const std::string &without) {
    int ready[2];
    if (pipe(ready) != 0) return "";
    server = spawn({"sh", "-c",
                    "exec Xvfb -displayfd " + std::to_string(ready[1]) + " -nolisten tcp" +
                        without + " 2>/dev/null"},
                   ready[1]);
    close(ready[1]);
    const std::string number = readLine(ready[0]);
    close(ready[0]);
    return number.empty() ? "" : ":" + number;
}

// A server without X-Resource: the window's _NET_WM_PID stands in, and is
// believed only of a process that holds a connection to the server.
void withoutXResourceTheClaimedPidMustBeConnected(Session &) {
    const pid_t victim = fork();
    ASSERT_GE(victim, 0);
    if (victim == 0) {
        for (;;) pause();
    }
    struct Call {
        const char *what;
        bool claimVictim, bare, believed;
    };
    const Call calls[] = {
        {"the window's own creator", false, false, true},
        {"a window without the property", false, true, false},
        {"a process with no connection, claimed", true, false, false},
    };
    for (const Call &call : calls) {
        Spawned server;
        const std::string display = startTrimmedXvfb(server, " -extension X-Resource");
        ASSERT_FALSE(display.empty()) << "Xvfb without X-Resource did not start";
        setenv("DISPLAY", display.c_str(), 1);
        Windows windows;
        Spawned client = startWindowClient(
            windows, call.claimVictim ? std::vector<std::string>{std::to_string(victim)}
                                      : std::vector<std::string>{});
        EXPECT_NE(windows.window, 0) << call.what;
        if (windows.window != 0) {
            EXPECT_EQ(qzSetPriorityIdle(call.bare ? windows.bare : windows.window) != 0,
                      call.believed)
                << call.what;
            EXPECT_EQ(niceOf(client.pid), call.believed ? 19 : 0) << call.what;
            EXPECT_EQ(niceOf(victim), 0) << call.what;
        }
        stop(client, SIGKILL);
        stop(server, SIGKILL);
    }
    kill(victim, SIGKILL);
    waitpid(victim, nullptr, 0);
}

// A server without XFIXES (and without Composite and Damage, which need
// it): the count moves, nothing is hidden, no helper stays.
void withoutXfixesOnlyTheCountMoves(Session &) {
    Spawned server;
    const std::string display =
        startTrimmedXvfb(server, " -extension XFIXES -extension Composite -extension DAMAGE");
    ASSERT_FALSE(display.empty()) << "Xvfb without XFIXES did not start";
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(qzShowCursor(0), -1);
    EXPECT_TRUE(helpersOf(getpid()).empty());
    EXPECT_EQ(qzShowCursor(0), -2);
    EXPECT_EQ(qzShowCursor(1), -1);
    EXPECT_EQ(qzShowCursor(1), 0);
    EXPECT_TRUE(helpersOf(getpid()).empty());
    stop(server, SIGKILL);
}

// A window owner with several threads: Linux keeps a nice value per thread,
// and every one of them changes.
void everyThreadOfTheOwnerChanges(Session &) {
    Windows windows;
    Spawned owner = startWindowClient(windows, {"0", std::to_string(geteuid()), "threads"});
    ASSERT_NE(windows.window, 0);
    EXPECT_NE(qzSetPriorityIdle(windows.window), 0);
    int threads = 0;
    for (const auto &task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(owner.pid) + "/task")) {
        ++threads;
        EXPECT_EQ(niceOf(std::atoi(task.path().filename().c_str())), 19) << task.path();
    }
    EXPECT_GE(threads, 4);  // three of its own beside the main one (a sanitizer may add one)
    stop(owner, 0);
}

struct Case {
    const char *name;
    unsigned servers;
    void (*run)(Session &);
};

const Case kCases[] = {
    {"IdleThenNormalForTheOwner", kReal, idleThenNormalForTheOwner},
    {"HighAndRealWhereRaisingIsAllowed", kReal, highAndRealWhereRaisingIsAllowed},
    {"WindowWithoutThePidPropertyIsItsCreators", kReal, windowWithoutThePidPropertyIsItsCreators},
    {"WindowsWithoutAKnownOwnerChangeNothing", kReal, windowsWithoutAKnownOwnerChangeNothing},
    {"NoDisplayChangesNothing", Xvfb, noDisplayChangesNothing},
    {"CursorHiddenBelowZeroAndShownAgain", kReal, cursorHiddenBelowZeroAndShownAgain},
    {"HelperInheritsNothingOfTheHost", Xvfb, helperInheritsNothingOfTheHost},
    {"ForkWhileHidingLeavesTheParentsPointerHidden", kReal,
     forkWhileHidingLeavesTheParentsPointerHidden},
    {"HostKilledWhileHidingTakesTheHelper", kReal, hostKilledWhileHidingTakesTheHelper},
    {"HostReapingEveryChildSeesNoneOfOurs", kReal, hostReapingEveryChildSeesNoneOfOurs},
    {"NoXLibraryInTheCaller", kReal, noXLibraryInTheCaller},
    {"PriorityCallsHoldUnderASignalStorm", Xvfb, priorityCallsHoldUnderASignalStorm},
    // Xwayland under weston lets no other user's client in.
    {"ClaimedPidOfAnotherUsersWindowIsNotBelieved", Xvfb,
     claimedPidOfAnotherUsersWindowIsNotBelieved},
    {"AnotherUsersProxyIsNotBelieved", Xvfb, anotherUsersProxyIsNotBelieved},
    {"HostileAuthorityFilesAreBounded", Xvfb, hostileAuthorityFilesAreBounded},
    {"NoProcessesAllowedGivesFailureValues", Xvfb, noProcessesAllowedGivesFailureValues},
    {"LostServerFailsTheCalls", Xvfb, lostServerFailsTheCalls},
    {"BadServerGivesFailureValues", Silent | Refusing | Lying, badServerGivesFailureValues},
    {"EightThreadsAgainstASilentServer", Silent, eightThreadsAgainstASilentServer},
    {"SigpipeDuringACallReachesTheHost", Silent, sigpipeDuringACallReachesTheHost},
    {"LargeHostsAreNotCopied", Xvfb, largeHostsAreNotCopied},
    {"RewrittenHostMemoryIsNotKeptWhileHidden", Xvfb, rewrittenHostMemoryIsNotKeptWhileHidden},
    {"ReapingHostsSeeNothingAtTheDeadline", Silent, reapingHostsSeeNothingAtTheDeadline},
    {"FewDescriptorsAreEnough", kReal, fewDescriptorsAreEnough},
    {"WithoutClone3TheOlderCloneServes", Xvfb, withoutClone3TheOlderCloneServes},
    {"ForkDuringAPriorityCallDoesNotStretchIt", kReal, forkDuringAPriorityCallDoesNotStretchIt},
    {"HostExecWhileHiddenShowsThePointer", kReal, hostExecWhileHiddenShowsThePointer},
    {"HidingEndsUnderAnotherNamespacesProc", Xvfb, hidingEndsUnderAnotherNamespacesProc},
    {"LibraryDirectoriesAreChecked", Xvfb, libraryDirectoriesAreChecked},
    {"ReusedOwnerIdReachesNobody", Xvfb, reusedOwnerIdReachesNobody},
    {"OverflowUidIsNobodysOwn", Xvfb, overflowUidIsNobodysOwn},
    {"WithoutXResourceTheClaimedPidMustBeConnected", Xvfb,
     withoutXResourceTheClaimedPidMustBeConnected},
    {"WithoutXfixesOnlyTheCountMoves", Xvfb, withoutXfixesOnlyTheCountMoves},
    {"EveryThreadOfTheOwnerChanges", kReal, everyThreadOfTheOwnerChanges},
};

struct Row {
    const Case *c;
    Server server;
};

std::vector<Row> rows() {
    std::vector<Row> all;
    for (const Case &c : kCases)
        for (Server server : {Xvfb, Xwayland, Silent, Refusing, Lying})
            if (c.servers & server) all.push_back({&c, server});
    return all;
}

class XCase : public ::testing::TestWithParam<Row> {};

TEST_P(XCase, Holds) {
    const Row row = GetParam();
    Session session{row.server, {}, {}, {}};
    std::string reason;
    session.display = servers->display(row.server, reason);
    if (session.display.empty()) GTEST_SKIP() << reason;
    setenv("DISPLAY", session.display.c_str(), 1);
    if (kReal & row.server) {
        session.client = startWindowClient(session.windows);
        ASSERT_NE(session.windows.window, 0) << "the window client did not start";
        ASSERT_EQ(niceOf(session.client.pid), 0);
    }
    row.c->run(session);
    stop(session.client, 0);  // stdin closed: it leaves
}

INSTANTIATE_TEST_SUITE_P(Table, XCase, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row> &row) {
                             return std::string(row.param.c->name) + "_on" +
                                    nameOf(row.param.server);
                         });

}  // namespace
