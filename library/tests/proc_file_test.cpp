// The layer's kernel files: fresh text on every read, no descriptor that
// outlives a call, no wait on a pipe in a file's place, and a program's
// own descriptors left alone whatever it does with its numbers, in every
// child however it was made.
#include "proc_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_case.h"
#include "meminfo.h"
#include "platform.h"
#include "proc_stat.h"

using qz::os::KernelSource;

namespace {

std::string readWhole(const char *path) {
    char text[8192];
    const ssize_t size = qz::os::readFile(path, text, sizeof text);
    return size < 0 ? std::string() : std::string(text, static_cast<std::size_t>(size));
}

// Where each of this process's descriptors points.
std::vector<std::string> descriptorTargets() {
    std::vector<std::string> found;
    DIR *dir = opendir("/proc/self/fd");
    while (dirent *entry = readdir(dir)) {
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (entry->d_name[0] != '.' && readlink(link.c_str(), target, sizeof target - 1) > 0)
            found.push_back(target);
    }
    closedir(dir);
    return found;
}

const std::uint64_t kPageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));

// The virtual size of process pid, read straight from its own statm.
std::uint64_t virtualBytesOf(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/statm";
    return qz::os::parseStatmPages(readWhole(path.c_str())).value_or(0) * kPageSize;
}

TEST(KernelFiles, FreshTextEveryReadAndNoDescriptorOutlivesTheCall) {
    const auto before = descriptorTargets();
    const std::uint64_t pages = virtualBytesOf(getpid()) / kPageSize;
    ASSERT_GT(pages, 0u);
    const std::size_t size = 256 << 20;
    void *block = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    char text[256];
    const ssize_t got = qz::os::readSource(KernelSource::SelfStatm, text, sizeof text);
    ASSERT_GT(got, 0);
    EXPECT_GE(qz::os::parseStatmPages({text, static_cast<std::size_t>(got)}).value_or(0),
              pages + size / kPageSize);
    munmap(block, size);

    MEMORYSTATUSEX status{};
    FILETIME idle{}, kernel{}, user{};
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
    EXPECT_EQ(descriptorTargets(), before);
}

// Lines handed over whole whatever the buffer: across its ends, a line
// longer than it skipped, a last line without its newline left out; and a
// file whose path is longer than open() takes read like any other, with
// no descriptor left behind.
TEST(KernelFiles, LinesThroughASmallBufferAndPathsOfAnyLength) {
    char directory[] = "/tmp/qz-lines-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string path = directory;
    int fd = open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 20; ++i) {  // 20 levels of 250 bytes: past PATH_MAX
        const std::string step = std::to_string(i) + std::string(248, 'd');
        ASSERT_EQ(mkdirat(fd, step.c_str(), 0755), 0);
        const int next = openat(fd, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        path += "/" + step;
    }
    ASSERT_GT(path.size(), std::size_t{PATH_MAX});
    const int file = openat(fd, "lines", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    close(fd);
    const std::string text = "one\ntwo three\n" + std::string(40, 'x') + "\nfour\n\nlast";
    ASSERT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(file);

    const auto before = descriptorTargets();
    const std::string lines = path + "/lines";
    std::vector<std::string> got;
    {
        char buffer[12];
        qz::os::CallFile reader(lines.c_str());
        EXPECT_TRUE(qz::os::forEachLine(reader, buffer,
                                        [&](std::string_view line) { got.emplace_back(line); }));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two three", "four", ""}));
    EXPECT_EQ(readWhole(lines.c_str()), text);
    EXPECT_EQ(descriptorTargets(), before);
    EXPECT_EQ(std::system(("rm -rf " + std::string(directory)).c_str()), 0);
}

// Enough tmpfs mounts on directories under base, in a private mount
// namespace, for the mount table to run past bytes; false when they cannot
// be made.
// A file read the plain way, until read() returns nothing.
std::string wholeFile(const char *path) {
    std::string whole;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    char piece[1024];
    for (ssize_t got; fd >= 0 && (got = read(fd, piece, sizeof piece)) > 0;)
        whole.append(piece, static_cast<std::size_t>(got));
    if (fd >= 0) close(fd);
    return whole;
}

bool padMountTable(const std::string &base, std::size_t bytes) {
    for (int i = 0; wholeFile("/proc/self/mountinfo").size() <= bytes; ++i) {
        if (i == 200) return false;
        const std::string point = base + "/" + std::to_string(i) + std::string(100, 'p');
        if (mkdir(point.c_str(), 0755) != 0 ||
            mount("qz-padding", point.c_str(), "tmpfs", 0, "size=4k") != 0)
            return false;
    }
    return true;
}

// The kernel hands the mount table over a page at a time, however large
// the buffer: a table of more than 8 KiB is read whole, and so is every
// line of it, the last mount included.
TEST(KernelFiles, AMountTableOfManyPagesIsReadToItsEnd) {
    char base[] = "/tmp/qz-pad-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const int status = qz::test::runWithPrivateMounts([&base] {
        if (!padMountTable(base, 8192)) return qz::test::kChildSkipped;
        const std::string whole = wholeFile("/proc/self/mountinfo");
        if (whole.size() <= 8192) return 2;
        std::vector<char> text(64 * 1024);
        const ssize_t size = qz::os::readFile("/proc/self/mountinfo", text.data(), text.size());
        if (size != static_cast<ssize_t>(whole.size()) ||
            std::string(text.data(), static_cast<std::size_t>(size)) != whole)
            return 3;
        std::string lines;
        qz::os::CallFile file("/proc/self/mountinfo");
        if (!qz::os::forEachLine(file, std::span(text.data(), 4096),
                                 [&](std::string_view line) { (lines += line) += '\n'; }))
            return 4;
        return lines == whole ? 0 : 5;
    });
    EXPECT_EQ(std::system(("rm -rf " + std::string(base)).c_str()), 0);
    QZ_SKIP_IF_CHILD_SKIPPED(status,
                             "no private mount namespace with tmpfs mounts here (needs root)");
    EXPECT_TRUE(qz::test::childHeld(status));
}

// A pipe where a kernel file should be never makes the call wait, and what
// cannot be opened gives a failure.
TEST(KernelFiles, NothingMakesTheCallWait) {
    char text[64];
    EXPECT_EQ(qz::os::readFile("/nonexistent/meminfo", text, sizeof text), -1);
    EXPECT_EQ(qz::os::readFile(nullptr, text, sizeof text), -1);

    char fifo[] = "/tmp/qz_fifo_XXXXXX";
    ASSERT_NE(mkdtemp(fifo), nullptr);
    const std::string path = std::string(fifo) + "/meminfo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_LE(qz::os::readFile(path.c_str(), text, sizeof text), 0);  // no writer: no text
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(path.c_str(), O_WRONLY);
    EXPECT_EQ(qz::os::readFile(path.c_str(), text, sizeof text), -1);  // a writer, no text
    close(writer);
    close(reader);
    unlink(path.c_str());
    rmdir(fifo);
}

pid_t rawFork() {
#ifdef SYS_fork
    return static_cast<pid_t>(syscall(SYS_fork));
#else
    return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
#endif
}

// A file of the program's own, with text, open on the lowest free number.
int ownFile(const char *text) {
    char path[] = "/tmp/qz_own_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    unlink(path);
    const auto size = static_cast<ssize_t>(std::strlen(text));
    if (write(fd, text, static_cast<std::size_t>(size)) != size) return -1;
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::uint64_t intervals(const FILETIME &time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// A daemon that closes every descriptor after its first call, then opens
// files of its own that look like the kernel's on the freed numbers; an
// application that opens /proc/meminfo itself. The figures stay the
// kernel's, and every one of the program's descriptors stays open, unread
// and unmoved, in the program and in its children.
TEST(KernelFiles, ProgramsOwnDescriptorsAreNeverTakenForOurs) {
    EXPECT_TRUE(qz::test::childHeld(qz::test::runInChild([] {
        MEMORYSTATUSEX status{};
        FILETIME idle{}, kernel{}, user{};
        if (!GlobalMemoryStatusEx(&status) || !GetSystemTimes(&idle, &kernel, &user)) return 2;
        for (int fd = 3; fd < 1024; ++fd) close(fd);

        // The daemon's files land on the numbers the first call could have used.
        const int memFile = ownFile("MemTotal: 1024 kB\nMemFree: 1024 kB\n");
        const int pidFile = ownFile("12345\n");
        const int statFile = ownFile("cpu  6000 0 0 6000 0 0 0 0\n");
        int ends[2];
        if (pipe(ends) != 0 || write(ends[1], "x", 1) != 1) return 3;
        const int own[] = {memFile, pidFile, statFile,
                           ends[0], ends[1], open("/proc/meminfo", O_RDONLY)};
        const auto stat = [] { return qz::os::parseStatCpu(readWhole("/proc/stat")); };
        const auto meminfo = qz::os::parseMeminfo(readWhole("/proc/meminfo"));
        const auto before = stat();
        if (!meminfo || !before) return 4;
        for (int round = 0; round < 3; ++round) {
            if (!GlobalMemoryStatusEx(&status) || !GetSystemTimes(&idle, &kernel, &user)) return 5;
            if (status.ullTotalPhys != meminfo->total) return 6;
        }
        const auto after = stat();
        const auto ticks = static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
        if (!after || intervals(idle) < qz::os::systemTimes(*before, ticks).idle ||
            intervals(idle) > qz::os::systemTimes(*after, ticks).idle)
            return 7;
        // A child, however made, finds them all still open where they were.
        const auto untouched = [&own] {
            for (const int fd : own)
                if (fcntl(fd, F_GETFD) == -1 || lseek(fd, 0, SEEK_CUR) > 0) return false;
            return true;
        };
        if (!untouched()) return 8;
        if (!qz::test::childHeld(qz::test::runInChild([&] { return untouched() ? 0 : 1; })))
            return 9;
        if (!qz::test::childHeld(qz::test::runInChild([&] { return untouched() ? 0 : 1; }, _Fork)))
            return 9;
        char got = 0;
        return read(ends[0], &got, 1) == 1 && got == 'x' ? 0 : 10;
    })));
}

// Every child reads its own figures, whatever made it: its own 1 GiB
// mapping shows in its available virtual memory, which lies between what
// its own statm says just before and just after the call.
TEST(KernelFiles, EveryChildReadsItsOwnStatm) {
    MEMORYSTATUSEX parent{};
    ASSERT_TRUE(GlobalMemoryStatusEx(&parent));
    const struct {
        const char *name;
        pid_t (*make)();
    } kMakers[] = {{"fork", fork}, {"_Fork", _Fork}, {"raw fork system call", rawFork}};
    for (const auto &maker : kMakers) {
        EXPECT_TRUE(qz::test::childHeld(qz::test::runInChild(
            [] {
                const std::size_t size = std::size_t{1} << 30;
                if (mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                         0) == MAP_FAILED)
                    return 2;
                const std::uint64_t before = virtualBytesOf(getpid());
                MEMORYSTATUSEX status{};
                if (!GlobalMemoryStatusEx(&status)) return 3;
                const std::uint64_t after = virtualBytesOf(getpid());
                const std::uint64_t total = status.ullTotalVirtual;
                const bool within = status.ullAvailVirtual >= total - std::max(before, after) &&
                                    status.ullAvailVirtual <= total - std::min(before, after);
                return within ? 0 : 1;
            },
            maker.make)))
            << maker.name;
    }
}

}  // namespace
