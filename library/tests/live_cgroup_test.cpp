// The real library in a real memory cgroup: a child process moved into a
// 256 MiB cgroup made for the test is told 262144 KB, so is one in a cgroup
// below it without a limit of its own; a process moved in or out, and a
// limit changed or removed, are noticed within a second, and a process whose
// cgroup is removed under it is told its new place's limit at once.
// Skipped, with the reason, where the machine does not let the test make a
// cgroup with a memory limit (no root, or v2 without the memory controller
// handed down to it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qztalvex.h"

namespace {

constexpr std::int32_t kLimitBytes = 256 << 20;
constexpr std::int32_t kLimitKilobytes = 262144;

bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string writeText(const std::string &path, const std::string &text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    const ssize_t written = write(fd, text.data(), text.size());
    const int error = errno;
    close(fd);
    if (written != static_cast<ssize_t>(text.size())) return path + ": " + std::strerror(error);
    return {};
}

// The directory of this process's memory cgroup at the usual mount points,
// and which version it is; nothing with the reason when there is none.
struct OwnCgroup {
    std::string directory;
    bool v1 = false;
    std::string missing;
    std::string top;  // the hierarchy's mount point
};

OwnCgroup ownMemoryCgroup() {
    std::ifstream in("/proc/self/cgroup");
    std::string line, v1Path, v2Path;
    while (std::getline(in, line)) {
        const auto first = line.find(':'), second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) v2Path = path;
        if (("," + controllers + ",").find(",memory,") != std::string::npos) v1Path = path;
    }
    if (!v1Path.empty() && exists("/sys/fs/cgroup/memory" + v1Path + "/memory.limit_in_bytes"))
        return {"/sys/fs/cgroup/memory" + v1Path, true, {}, "/sys/fs/cgroup/memory"};
    for (const std::string mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
        const std::string directory = mount + (v2Path == "/" ? "" : v2Path);
        if (!v2Path.empty() && exists(mount + "/cgroup.controllers") &&
            exists(directory + "/cgroup.procs"))
            return {directory, false, {}, mount};
    }
    return {{},
            false,
            "no v1 memory hierarchy at /sys/fs/cgroup/memory and no cgroup v2 directory of "
            "this process under /sys/fs/cgroup",
            {}};
}

// A cgroup made for the test below this process's own, removed at the end.
class TestCgroup {
  public:
    TestCgroup(const std::string &parent, const std::string &name) : path_(parent + "/" + name) {
        if (mkdir(path_.c_str(), 0755) != 0)
            problem_ = "cannot make " + path_ + ": " + std::strerror(errno);
    }
    ~TestCgroup() {
        if (!problem_.empty() && !exists(path_)) return;
        // A cgroup whose last process just left may still be busy for a moment.
        for (int attempt = 0; attempt < 100 && rmdir(path_.c_str()) != 0 && errno == EBUSY;
             ++attempt)
            usleep(10000);
    }
    const std::string &path() const { return path_; }
    const std::string &problem() const { return problem_; }
    std::string move(pid_t pid) const {
        return writeText(path_ + "/cgroup.procs", std::to_string(pid));
    }

  private:
    std::string path_;
    std::string problem_;
};

// What the library tells a process: total and available physical memory in
// bytes and in kilobytes, and the load, read until two readings of the
// available memory around the load agree.
struct Reading {
    std::int32_t totalBytes, availableBytes, totalKilobytes, load;
};

Reading readFigures() {
    Reading reading{};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::int32_t before = qzGetMemorySize(3, 0);
        reading = {qzGetMemorySize(2, 0), before, qzGetMemorySize(2, 1), qzGetMemorySize(1, 0)};
        if (qzGetMemorySize(3, 0) == before) break;
    }
    return reading;
}

// A child process that reads the figures each time it is asked: 'r' reads
// at once, 'w' after a second has passed.
class Child {
  public:
    // prepare: what the child does when told 'p' (answered with a reading
    // whose load is 1 when it could, 0 when not); 's' reads on until told
    // anything, on four threads, and answers how many readings were not
    // 262144 KB or half of it (in total), the last of them (in load), and
    // how many it made (in available).
    explicit Child(std::function<bool()> prepare = {}) {
        int ask[2], answer[2];
        if (pipe(ask) != 0 || pipe(answer) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ask[1]);
            close(answer[0]);
            char command;
            while (read(ask[0], &command, 1) == 1) {
                Reading reading{};
                if (command == 'w') {
                    const timespec second{1, 0};
                    nanosleep(&second, nullptr);
                }
                if (command == 'p') {
                    reading.load = prepare && prepare() ? 1 : 0;
                } else if (command == 's') {
                    // Four threads at once, sharing what the library keeps.
                    std::atomic<bool> stop{false};
                    std::atomic<std::int32_t> wrong{0}, made{0}, last{0};
                    std::vector<std::thread> threads;
                    for (int i = 0; i < 4; ++i)
                        threads.emplace_back([&] {
                            while (!stop.load()) {
                                const std::int32_t total = qzGetMemorySize(2, 1);
                                if (total != kLimitKilobytes && total != kLimitKilobytes / 2) {
                                    ++wrong;
                                    last = total;
                                }
                                ++made;
                            }
                        });
                    char end;
                    if (read(ask[0], &end, 1) != 1) end = 0;
                    stop = true;
                    for (auto &thread : threads) thread.join();
                    reading = {wrong.load(), made.load(), 0, last.load()};
                } else {
                    reading = readFigures();
                }
                if (write(answer[1], &reading, sizeof reading) != sizeof reading) break;
            }
            _exit(0);
        }
        close(ask[0]);
        close(answer[1]);
        ask_ = ask[1];
        answer_ = answer[0];
    }
    ~Child() {
        close(ask_);
        close(answer_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

    // Starts the child on a command it answers later (after tell()).
    bool tell(char command) { return write(ask_, &command, 1) == 1; }
    std::optional<Reading> answer() {
        Reading reading{};
        if (read(answer_, &reading, sizeof reading) != sizeof reading) return std::nullopt;
        return reading;
    }

    std::optional<Reading> ask(char command) {
        Reading reading{};
        if (write(ask_, &command, 1) != 1 ||
            read(answer_, &reading, sizeof reading) != sizeof reading)
            return std::nullopt;
        return reading;
    }

  private:
    pid_t pid_ = -1;
    int ask_ = -1, answer_ = -1;
};

// The load the library must give with these figures: used over total,
// rounded to the nearest percent.
std::int32_t loadOf(const Reading &reading) {
    const std::int64_t total = reading.totalBytes, used = total - reading.availableBytes;
    return static_cast<std::int32_t>((used * 100 + total / 2) / total);
}

class LiveCgroup : public ::testing::Test {
  protected:
    void SetUp() override {
        own_ = ownMemoryCgroup();
        if (!own_.missing.empty()) GTEST_SKIP() << own_.missing;
        const std::string name = "qz-live-" + std::to_string(getpid());
        limited_.emplace(own_.directory, name);
        if (!limited_->problem().empty()) GTEST_SKIP() << limited_->problem();
        limitName_ = own_.v1 ? "/memory.limit_in_bytes" : "/memory.max";
        const std::string limitName = limitName_;
        if (!exists(limited_->path() + limitName) && own_.directory != own_.top) {
            // cgroup v2 hands the memory controller down only below a cgroup
            // without processes of its own, and this one has the test: a
            // cgroup beside it may have it.
            limited_.reset();
            const std::string parent = own_.directory.substr(0, own_.directory.rfind('/'));
            limited_.emplace(parent, name);
            if (!limited_->problem().empty()) GTEST_SKIP() << limited_->problem();
            if (qzGetMemorySize(2, 1) < kLimitKilobytes)
                GTEST_SKIP() << "this process is in a limit below 256 MiB that a cgroup beside "
                                "its own would not be in";
        }
        if (!exists(limited_->path() + limitName))
            GTEST_SKIP() << "the memory controller is not handed down below " << own_.directory
                         << " or its parent (cgroup v2 without delegation)";
        if (const auto problem =
                writeText(limited_->path() + limitName, std::to_string(kLimitBytes));
            !problem.empty())
            GTEST_SKIP() << "cannot set a memory limit: " << problem;
        // Where the test runs inside a smaller limit already, that one holds.
        inLimit_ = std::min(qzGetMemorySize(2, 1), kLimitKilobytes);
    }

    // What a process in the test's cgroup must be told, and its figures.
    void expectLimited(const Reading &reading) const {
        EXPECT_EQ(reading.totalKilobytes, inLimit_);
        if (inLimit_ != kLimitKilobytes) return;
        EXPECT_EQ(reading.totalBytes, kLimitBytes);
        EXPECT_GE(reading.availableBytes, 0);
        EXPECT_LE(reading.availableBytes, kLimitBytes);
        EXPECT_EQ(reading.load, loadOf(reading));
    }

    // Sets the limit of a cgroup of the test's; "" for none.
    std::string setLimit(const TestCgroup &cgroup, const std::string &bytes) const {
        const std::string none = own_.v1 ? "-1" : "max";
        return writeText(cgroup.path() + limitName_, bytes.empty() ? none : bytes);
    }

    OwnCgroup own_;
    std::string limitName_;
    std::optional<TestCgroup> limited_;
    std::int32_t inLimit_ = 0;
};

TEST_F(LiveCgroup, ChildrenInA256MiBCgroupAreTold262144KB) {
    // One child straight in the limited cgroup.
    Child inside;
    ASSERT_GT(inside.pid(), 0);
    if (const auto problem = limited_->move(inside.pid()); !problem.empty())
        GTEST_SKIP() << "cannot move a process into the test's cgroup: " << problem;
    const auto reading = inside.ask('r');
    ASSERT_TRUE(reading);
    expectLimited(*reading);

    // One in a cgroup below it that sets no limit of its own.
    TestCgroup inner(limited_->path(), "inner");
    ASSERT_EQ(inner.problem(), "");
    Child below;
    ASSERT_GT(below.pid(), 0);
    ASSERT_EQ(inner.move(below.pid()), "");
    const auto inherited = below.ask('r');
    ASSERT_TRUE(inherited);
    expectLimited(*inherited);
}

// Each step is noticed within a second: a move in, a limit changed, a move
// out, a move back and the limit removed.
TEST_F(LiveCgroup, MovesAndChangedLimitsAreNoticedWithinASecond) {
    Child child;
    ASSERT_GT(child.pid(), 0);
    const auto outside = child.ask('r');
    ASSERT_TRUE(outside);
    const auto totalAfter = [&child](auto step) {
        step();
        const auto reading = child.ask('w');
        return reading ? reading->totalKilobytes : -1;
    };
    const auto moveTo = [&child](const std::string &directory) {
        return writeText(directory + "/cgroup.procs", std::to_string(child.pid()));
    };
    const std::int32_t half = std::min(inLimit_, kLimitKilobytes / 2);

    if (const auto problem = limited_->move(child.pid()); !problem.empty())
        GTEST_SKIP() << "cannot move a process into the test's cgroup: " << problem;
    const auto moved = child.ask('w');
    ASSERT_TRUE(moved);
    expectLimited(*moved);
    EXPECT_EQ(
        totalAfter([&] { EXPECT_EQ(setLimit(*limited_, std::to_string(kLimitBytes / 2)), ""); }),
        half);
    EXPECT_EQ(totalAfter([&] { EXPECT_EQ(moveTo(own_.directory), ""); }), outside->totalKilobytes);
    EXPECT_EQ(totalAfter([&] { EXPECT_EQ(moveTo(limited_->path()), ""); }), half);
    EXPECT_EQ(totalAfter([&] { EXPECT_EQ(setLimit(*limited_, ""), ""); }), outside->totalKilobytes);
}

TEST_F(LiveCgroup, AProcessWhoseCgroupIsRemovedIsToldItsNewLimitAtOnce) {
    Child child;
    ASSERT_GT(child.pid(), 0);
    if (const auto problem = limited_->move(child.pid()); !problem.empty())
        GTEST_SKIP() << "cannot move a process into the test's cgroup: " << problem;
    const auto before = child.ask('r');
    ASSERT_TRUE(before);
    expectLimited(*before);

    // A cgroup beside it with half the limit; the child moves there and the
    // cgroup it found its limit in goes.
    const std::string parent = limited_->path().substr(0, limited_->path().rfind('/'));
    TestCgroup other(parent, "qz-live-other-" + std::to_string(getpid()));
    ASSERT_EQ(other.problem(), "");
    ASSERT_EQ(setLimit(other, std::to_string(kLimitBytes / 2)), "");
    ASSERT_EQ(other.move(child.pid()), "");
    int removed = -1;
    for (int attempt = 0;
         attempt < 100 && (removed = rmdir(limited_->path().c_str())) != 0 && errno == EBUSY;
         ++attempt)
        usleep(10000);
    if (removed != 0)
        GTEST_SKIP() << "cannot remove " << limited_->path() << ": " << std::strerror(errno);
    const auto after = child.ask('r');
    ASSERT_TRUE(after);
    EXPECT_EQ(after->totalKilobytes, std::min(inLimit_, kLimitKilobytes / 2));
}

// A process in a cgroup namespace of its own, made below its limited
// cgroup without mounting anything (unshare -C): its path reads "/", the
// mount's root lies above it, and it is still told the limit set a level
// above its namespace's root.
TEST_F(LiveCgroup, ACgroupNamespaceWithoutAMountOfItsOwn) {
    TestCgroup inner(limited_->path(), "inner");
    ASSERT_EQ(inner.problem(), "");
    Child child([] { return unshare(CLONE_NEWCGROUP) == 0; });
    ASSERT_GT(child.pid(), 0);
    if (const auto problem = inner.move(child.pid()); !problem.empty())
        GTEST_SKIP() << "cannot move a process into the test's cgroup: " << problem;
    const auto prepared = child.ask('p');
    ASSERT_TRUE(prepared);
    if (prepared->load != 1) GTEST_SKIP() << "no cgroup namespace here: " << std::strerror(EPERM);
    const auto reading = child.ask('r');
    ASSERT_TRUE(reading);
    expectLimited(*reading);
}

// The mount that shows the cgroup listed after more than 8 KiB of mounts
// (the kernel hands the table over a page at a time): in a private mount
// namespace, the hierarchy's mount made again after a hundred others.
TEST_F(LiveCgroup, AMountTableOfManyPages) {
    char base[] = "/tmp/qz-mounts-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string top = own_.top;
    const bool v1 = own_.v1;
    Child child([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        if (umount2(top.c_str(), MNT_DETACH) != 0) return false;
        for (int i = 0; i < 100; ++i) {
            const std::string point =
                std::string(base) + "/" + std::to_string(i) + std::string(100, 'p');
            if (mkdir(point.c_str(), 0755) != 0 ||
                mount("qz-padding", point.c_str(), "tmpfs", 0, "size=4k") != 0)
                return false;
        }
        return v1 ? mount("cgroup", top.c_str(), "cgroup", 0, "memory") == 0
                  : mount("cgroup2", top.c_str(), "cgroup2", 0, nullptr) == 0;
    });
    ASSERT_GT(child.pid(), 0);
    const auto prepared = child.ask('p');
    ASSERT_TRUE(prepared);
    if (prepared->load != 1) {
        EXPECT_EQ(std::system(("rm -rf " + std::string(base)).c_str()), 0);
        GTEST_SKIP() << "cannot make a private mount namespace with the hierarchy mounted again";
    }
    ASSERT_EQ(limited_->move(child.pid()), "");
    const auto reading = child.ask('r');
    ASSERT_TRUE(reading);
    expectLimited(*reading);
    EXPECT_EQ(std::system(("rm -rf " + std::string(base)).c_str()), 0);
}

// A process moved again and again between two limited cgroups, each
// removed once it has left and made again: whatever the moment its threads ask
// (a find may straddle a move and a removal), it is told one of the two
// limits, never the machine's figures nor nothing.
TEST_F(LiveCgroup, MovesWithTheOldCgroupRemovedNeverGiveTheMachinesFigures) {
    if (inLimit_ != kLimitKilobytes) GTEST_SKIP() << "the test runs inside a smaller limit";
    const std::string parent = limited_->path().substr(0, limited_->path().rfind('/'));
    const std::string names[2] = {limited_->path(),
                                  parent + "/qz-live-b-" + std::to_string(getpid())};
    const std::string limits[2] = {std::to_string(kLimitBytes), std::to_string(kLimitBytes / 2)};
    const std::string limitFile = limitName_;
    const auto make = [&](int which) {
        if (mkdir(names[which].c_str(), 0755) != 0 && errno != EEXIST) return false;
        return writeText(names[which] + limitFile, limits[which]).empty();
    };
    Child child;
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(make(0));
    ASSERT_EQ(limited_->move(child.pid()), "");
    ASSERT_TRUE(child.tell('s'));
    int moves = 0;
    for (int which = 1; moves < 200; ++moves, which ^= 1) {
        ASSERT_TRUE(make(which)) << names[which];
        ASSERT_EQ(writeText(names[which] + "/cgroup.procs", std::to_string(child.pid())), "");
        // The cgroup it left goes at once (it may be busy for a moment).
        for (int attempt = 0;
             attempt < 100 && rmdir(names[which ^ 1].c_str()) != 0 && errno == EBUSY; ++attempt)
            usleep(1000);
        usleep(5000);  // the threads ask between moves too
    }
    ASSERT_TRUE(child.tell('e'));
    const auto counts = child.answer();
    ASSERT_TRUE(counts);
    rmdir(names[1].c_str());
    EXPECT_GT(counts->availableBytes, 0);
    EXPECT_EQ(counts->totalBytes, 0)
        << "of " << counts->availableBytes << " readings over " << moves
        << " moves; the last wrong one " << counts->load << " KB";
}

pid_t rawFork() {
#ifdef SYS_fork
    return static_cast<pid_t>(syscall(SYS_fork));
#else
    return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
#endif
}

// A child, however made, finds its own place: a process that knows its
// 256 MiB limit forks, the child moves itself to a cgroup of 128 MiB and
// asks at once; it is told 131072 KB, never the level its parent kept.
TEST_F(LiveCgroup, AForkChildFindsItsOwnPlace) {
    if (inLimit_ != kLimitKilobytes) GTEST_SKIP() << "the test runs inside a smaller limit";
    const std::string parent = limited_->path().substr(0, limited_->path().rfind('/'));
    TestCgroup other(parent, "qz-live-fork-" + std::to_string(getpid()));
    ASSERT_EQ(other.problem(), "");
    ASSERT_EQ(setLimit(other, std::to_string(kLimitBytes / 2)), "");
    const std::string procs = other.path() + "/cgroup.procs";
    Child child([procs] {
        if (qzGetMemorySize(2, 1) != kLimitKilobytes) return false;
        using Maker = pid_t (*)();
        for (const Maker make : {Maker{fork}, Maker{_Fork}, Maker{rawFork}}) {
            const pid_t grandchild = make();
            if (grandchild == 0) {
                const int fd = open(procs.c_str(), O_WRONLY | O_CLOEXEC);
                const std::string pid = std::to_string(getpid());
                if (fd < 0 || write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()))
                    _exit(2);
                close(fd);
                _exit(qzGetMemorySize(2, 1) == kLimitKilobytes / 2 ? 0 : 1);
            }
            int status = 0;
            if (grandchild < 0 || waitpid(grandchild, &status, 0) != grandchild ||
                !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return false;
        }
        return qzGetMemorySize(2, 1) == kLimitKilobytes;
    });
    ASSERT_GT(child.pid(), 0);
    ASSERT_EQ(limited_->move(child.pid()), "");
    const auto done = child.ask('p');
    ASSERT_TRUE(done);
    EXPECT_EQ(done->load, 1) << "a child told another place's figures (or its parent was)";
}

// v1 limits memory and swap together: with the process's own cgroup's
// memory+swap limit at 1 GiB and 256 MiB of memory allowed a level above,
// the page file is at most 1 GiB, never the limit plus all of the machine's swap.
TEST_F(LiveCgroup, V1MemoryAndSwapLimitedBelowTheLimitingLevel) {
    if (!own_.v1) GTEST_SKIP() << "cgroup v1 only; v2 limits swap apart from memory";
    if (!exists(limited_->path() + "/memory.memsw.limit_in_bytes"))
        GTEST_SKIP() << "the kernel does not account swap per cgroup (no memory.memsw files)";
    if (qzGetMemorySize(6, 2) <= qzGetMemorySize(2, 2))
        GTEST_SKIP() << "this machine has no swap: the page file is the limit whatever memsw says";
    TestCgroup inner(limited_->path(), "inner");
    ASSERT_EQ(inner.problem(), "");
    ASSERT_EQ(writeText(inner.path() + "/memory.limit_in_bytes", "1073741824"), "");
    ASSERT_EQ(writeText(inner.path() + "/memory.memsw.limit_in_bytes", "1073741824"), "");
    Child child;
    ASSERT_GT(child.pid(), 0);
    ASSERT_EQ(inner.move(child.pid()), "");
    const auto reading = child.ask('r');
    ASSERT_TRUE(reading);
    expectLimited(*reading);
}

// A process moved into a cgroup before it runs body, which answers with
// what went wrong ("" when nothing did).
class InCgroup {
  public:
    template <typename Body>
    explicit InCgroup(Body body) {
        int go[2], answer[2];
        if (pipe(go) != 0 || pipe(answer) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(go[1]);
            close(answer[0]);
            char command = 0;
            if (read(go[0], &command, 1) != 1) _exit(0);
            const std::string problem = body();
            if (write(answer[1], problem.data(), problem.size()) < 0) _exit(1);
            _exit(0);
        }
        close(go[0]);
        close(answer[1]);
        go_ = go[1];
        answer_ = answer[0];
    }
    ~InCgroup() {
        close(go_);
        close(answer_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    void start() const { [[maybe_unused]] auto sent = write(go_, "g", 1); }
    // What body answered, once it has ended.
    std::string answer() const {
        std::string text;
        char chunk[256];
        ssize_t got;
        while ((got = read(answer_, chunk, sizeof chunk)) > 0) text.append(chunk, got);
        return text;
    }

  private:
    pid_t pid_ = -1;
    int go_ = -1, answer_ = -1;
};

std::string record(const QzMemoryStatus &s) {
    return "total " + std::to_string(s.totalPhysical) + ", available " +
           std::to_string(s.availablePhysical) + ", load " + std::to_string(s.loadPercent);
}

// Inside the limit the record holds the limit, to the byte, as the sixteen
// asked around it do; and with a neighbour in the same cgroup taking and
// freeing 64 MiB all the while, every record's load is the one its own
// total and available make, as the library computes it.
TEST_F(LiveCgroup, MemoryRecordsHoldTheLimitAndAgreeWithThemselves) {
    if (inLimit_ != kLimitKilobytes) GTEST_SKIP() << "the test runs inside a smaller limit";
    InCgroup neighbour([] {
        constexpr std::size_t kChunk = 64 << 20;
        for (;;) {
            void *memory = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED) continue;
            std::memset(memory, 1, kChunk);
            munmap(memory, kChunk);
        }
        return std::string();
    });
    InCgroup checker([] {
        std::string problem;
        // Checked on a thread of its own, as a program's worker would ask.
        std::thread worker([&problem] {
            for (int i = 0; i < 3000 && problem.empty(); ++i) {
                QzMemoryStatus s{};
                s.size = sizeof s;
                if (!qzGetMemoryStatus(&s)) problem = "qzGetMemoryStatus failed";
                else if (s.totalPhysical != std::uint64_t(kLimitBytes))
                    problem = "not the limit: " + record(s);
                else if (s.availablePhysical > s.totalPhysical)
                    problem = "more available than total: " + record(s);
                else if (s.loadPercent != std::uint32_t(loadOf(
                                              {kLimitBytes, std::int32_t(s.availablePhysical),
                                               kLimitKilobytes, 0})))
                    problem = "load not from its own figures: " + record(s);
                else if (s.availablePageFile > s.totalPageFile ||
                         s.totalPageFile < s.totalPhysical)
                    problem = "page file out of order";
            }
            // The sixteen around one record: equal where the figure fits.
            for (int attempt = 0; attempt < 1000; ++attempt) {
                const std::int32_t before = qzGetMemorySize(3, 0);
                QzMemoryStatus s{};
                s.size = sizeof s;
                qzGetMemoryStatus(&s);
                const std::int32_t after = qzGetMemorySize(3, 0);
                if (qzGetMemorySize(2, 0) != kLimitBytes || qzGetMemorySize(2, 1) != kLimitKilobytes)
                    return void(problem += "; the sixteen do not hold the limit");
                if (s.availablePhysical >= std::uint64_t(std::min(before, after)) &&
                    s.availablePhysical <= std::uint64_t(std::max(before, after)))
                    return;
            }
            problem += "; available never between the sixteen's readings";
        });
        worker.join();
        return problem;
    });
    ASSERT_GT(neighbour.pid(), 0);
    ASSERT_GT(checker.pid(), 0);
    if (const auto problem = limited_->move(neighbour.pid()); !problem.empty())
        GTEST_SKIP() << "cannot move a process into the test's cgroup: " << problem;
    ASSERT_EQ(limited_->move(checker.pid()), "");
    neighbour.start();
    checker.start();
    EXPECT_EQ(checker.answer(), "");
}

}  // namespace
