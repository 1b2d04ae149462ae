// Runs inside a virtual machine on a real cgroup v2 kernel (see run.sh), as
// root, with cgroup2 mounted at /sys/fs/cgroup as systemd mounts it: sets
// up each case, asks the library from a process placed in it, and checks
// the answer against the cgroup files read just before and just after the
// call. One line per case on standard output:
//   QZCASE <name> ok|FAIL <what was seen>
// and "QZDONE <failures>" at the end.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qztalvex.h"

namespace {

const std::string kTop = "/sys/fs/cgroup";
constexpr std::uint64_t MiB = 1 << 20;
constexpr std::uint64_t kNone = UINT64_MAX;

std::string readText(const std::string &path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char piece[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, piece, sizeof piece)) > 0;)
        text.append(piece, static_cast<std::size_t>(got));
    if (fd >= 0) close(fd);
    return text;
}

bool writeText(const std::string &path, const std::string &text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return done;
}

// A limit file: bytes, kNone for "max" or a missing file.
std::uint64_t limitIn(const std::string &path) {
    const std::string text = readText(path);
    if (text.empty() || text.starts_with("max")) return kNone;
    return std::stoull(text);
}

std::uint64_t meminfo(const char *key) {
    const std::string text = readText("/proc/meminfo");
    const auto at = text.find(key);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + std::strlen(key))) * 1024;
}

// What the files say a process in directory (host view) must be told: the
// total physical memory and the total page file, in bytes.
struct Expected {
    std::uint64_t total, pageFile;
    bool operator==(const Expected &) const = default;
};
Expected expectedIn(std::string directory, bool seesAbove = true, std::string nsRoot = {}) {
    const std::uint64_t machine = meminfo("MemTotal:");
    const std::uint64_t machineSwap = meminfo("SwapTotal:");
    std::uint64_t limit = kNone, swap = kNone;
    while (directory.size() > kTop.size()) {
        limit = std::min(limit, limitIn(directory + "/memory.max"));
        swap = std::min(swap, limitIn(directory + "/memory.swap.max"));
        if (!seesAbove && directory == nsRoot) break;
        directory = directory.substr(0, directory.rfind('/'));
    }
    if (limit >= machine) return {machine, machine + machineSwap};
    return {limit, limit + std::min(swap, machineSwap)};
}

// The library's answer, in bytes (selectors 2 and 6).
Expected told() {
    return {static_cast<std::uint64_t>(qzGetMemorySize(2, 0)),
            static_cast<std::uint64_t>(qzGetMemorySize(6, 0))};
}

int failures = 0;

void report(const std::string &name, bool ok, const std::string &seen) {
    std::printf("QZCASE %s %s %s\n", name.c_str(), ok ? "ok" : "FAIL", seen.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

std::string mib(std::uint64_t bytes) {
    return bytes == kNone ? "max"
                          : std::to_string(bytes / MiB) + "MiB+" + std::to_string(bytes % MiB);
}
std::string show(const Expected &e) {
    return "total " + mib(e.total) + " page file " + mib(e.pageFile);
}

// Runs body in a child process placed in directory and reports what it
// says; body returns the text of a failure, empty when the case holds.
void inChild(const std::string &name, const std::string &directory,
             const std::function<std::string()> &body) {
    int ends[2];
    if (pipe(ends) != 0) return report(name, false, "no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string problem;
        if (!directory.empty() && !writeText(directory + "/cgroup.procs", std::to_string(getpid())))
            problem = "cannot move into " + directory + ": " + std::strerror(errno);
        else
            problem = body();
        const std::string line = (problem.empty() ? "ok " : "FAIL ") + problem;
        if (write(ends[1], line.data(), line.size()) < 0) _exit(1);
        _exit(0);
    }
    close(ends[1]);
    const std::string line = [&] {
        std::string text;
        char piece[512];
        for (ssize_t got; (got = read(ends[0], piece, sizeof piece)) > 0;)
            text.append(piece, static_cast<std::size_t>(got));
        return text;
    }();
    close(ends[0]);
    waitpid(child, nullptr, 0);
    report(name, line.starts_with("ok"), line.substr(line.find(' ') + 1));
}

// The library's answer compared with the files read just before and after.
std::string checkAgainst(const std::function<Expected()> &expected) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const Expected before = expected();
        const Expected got = told();
        const Expected after = expected();
        if (before != after) continue;  // the files changed meanwhile
        if (got == before) return {};
        return "told " + show(got) + ", files say " + show(before);
    }
    return "the files kept changing";
}

std::string checkIn(const std::string &directory) {
    return checkAgainst([directory] { return expectedIn(directory); });
}

std::string make(const std::string &path, const std::string &max = "max",
                 const std::string &swapMax = "max") {
    mkdir(path.c_str(), 0755);
    if (!writeText(path + "/memory.max", max)) return "cannot set memory.max of " + path;
    if (!writeText(path + "/memory.swap.max", swapMax))
        return "cannot set memory.swap.max of " + path;
    return {};
}

bool enableMemory(const std::string &path) {
    return writeText(path + "/cgroup.subtree_control", "+memory");
}

// Where the process is, as /proc/self/cgroup says (host view in the first namespace).
std::string ownPath() {
    std::string text = readText("/proc/self/cgroup");
    const auto at = text.find("0::");
    if (at == std::string::npos) return {};
    text = text.substr(at + 3);
    return text.substr(0, text.find('\n'));
}

void cases(bool withSwap) {
    const std::string tag = withSwap ? "swap/" : "noswap/";
    const std::string base = kTop + (withSwap ? "/s" : "/n");
    make(base);
    enableMemory(base);

    const std::string free = base + "/free";
    make(free);
    inChild(tag + "no-limit", free, [&] { return checkIn(free); });

    const std::string leaf = base + "/leaf";
    make(leaf, std::to_string(128 * MiB));
    inChild(tag + "limit-on-leaf", leaf, [&] { return checkIn(leaf); });

    const std::string parent = base + "/parent";
    make(parent, std::to_string(64 * MiB));
    enableMemory(parent);
    make(parent + "/child");
    inChild(tag + "limit-on-parent-only", parent + "/child",
            [&] { return checkIn(parent + "/child"); });

    const std::string smaller = base + "/smaller";
    make(smaller, std::to_string(48 * MiB));
    enableMemory(smaller);
    make(smaller + "/child", std::to_string(128 * MiB));
    inChild(tag + "smaller-parent-than-leaf", smaller + "/child",
            [&] { return checkIn(smaller + "/child"); });

    const std::string everywhere = base + "/everywhere";
    make(everywhere);
    enableMemory(everywhere);
    make(everywhere + "/child");
    inChild(tag + "max-everywhere", everywhere + "/child",
            [&] { return checkIn(everywhere + "/child"); });

    if (withSwap) {
        const std::string swapSet = base + "/swapset";
        make(swapSet, std::to_string(128 * MiB), std::to_string(32 * MiB));
        inChild(tag + "swap-max-set", swapSet, [&] { return checkIn(swapSet); });
        const std::string swapZero = base + "/swapzero";
        make(swapZero, std::to_string(128 * MiB), "0");
        inChild(tag + "swap-max-0", swapZero, [&] { return checkIn(swapZero); });
        const std::string swapParent = base + "/swapparent";
        make(swapParent, "max", std::to_string(16 * MiB));
        enableMemory(swapParent);
        make(swapParent + "/child", std::to_string(100 * MiB));
        inChild(tag + "swap-max-on-parent-only", swapParent + "/child",
                [&] { return checkIn(swapParent + "/child"); });
    }
}

void namespaceCases() {
    const std::string ns = kTop + "/ns";
    make(ns, std::to_string(72 * MiB));
    enableMemory(ns);
    make(ns + "/inner");
    // unshare -C: the mount made outside stays; /proc/self/cgroup says "/".
    inChild("namespace-without-remount", ns + "/inner", [&] {
        if (unshare(CLONE_NEWCGROUP) != 0) return std::string("unshare: ") + std::strerror(errno);
        if (ownPath() != "/") return "/proc/self/cgroup says " + ownPath();
        return checkIn(ns + "/inner");
    });
    // Mounted again inside the namespace: its root is the namespace's, and
    // the limit on it is in view; a limit above it is not, and where the
    // namespace's root sets none the figures are those in view, the machine's.
    const auto remounted = [] {
        if (unshare(CLONE_NEWCGROUP | CLONE_NEWNS) != 0)
            return std::string("unshare: ") + std::strerror(errno);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/sys/fs/cgroup", MNT_DETACH) != 0 ||
            mount("cgroup2", "/sys/fs/cgroup", "cgroup2", 0, "nsdelegate,memory_recursiveprot") !=
                0)
            return std::string("remount: ") + std::strerror(errno);
        if (ownPath() != "/") return "/proc/self/cgroup says " + ownPath();
        // The files as the namespace sees them: its root at the mount point.
        return checkAgainst([] {
            const std::uint64_t machine = meminfo("MemTotal:"), swap = meminfo("SwapTotal:");
            const std::uint64_t limit = limitIn(kTop + "/memory.max");
            if (limit >= machine) return Expected{machine, machine + swap};
            return Expected{limit, limit + std::min(limitIn(kTop + "/memory.swap.max"), swap)};
        });
    };
    const std::string own = kTop + "/ns-own";
    make(own, std::to_string(56 * MiB));
    inChild("namespace-with-remount", own, remounted);
    inChild("namespace-root-without-limit-parent-out-of-view", ns + "/inner", remounted);
}

void moveCases() {
    const std::string a = kTop + "/movea", b = kTop + "/moveb";
    make(a, std::to_string(100 * MiB));
    make(b, std::to_string(50 * MiB));
    // Moved by someone else, the old group kept: noticed within a second.
    inChild("move-old-group-kept", a, [&] {
        std::string problem = checkIn(a);
        if (!problem.empty()) return "before the move: " + problem;
        if (!writeText(b + "/cgroup.procs", std::to_string(getpid())))
            return std::string("cannot move");
        sleep(1);
        return checkIn(b);
    });
    // Moved and the old group removed: the new place's figures at once.
    const std::string c = kTop + "/movec";
    make(c, std::to_string(90 * MiB));
    inChild("move-old-group-removed", c, [&] {
        std::string problem = checkIn(c);
        if (!problem.empty()) return "before the move: " + problem;
        if (!writeText(b + "/cgroup.procs", std::to_string(getpid())))
            return std::string("cannot move");
        if (rmdir(c.c_str()) != 0) return std::string("rmdir: ") + std::strerror(errno);
        return checkIn(b);
    });
}

void delegationCase() {
    const std::string d = kTop + "/delegated";
    make(d, std::to_string(80 * MiB));
    enableMemory(d);
    for (const char *file : {"", "/cgroup.procs", "/cgroup.subtree_control", "/cgroup.threads"})
        if (chown((d + file).c_str(), 1000, 1000) != 0)
            return report("delegated-user-child", false, "chown");
    make(d + "/leaf");
    inChild("delegated-user-child", d + "/leaf", [&] {
        if (setgid(1000) != 0 || setuid(1000) != 0) return std::string("setuid");
        const std::string mine = d + "/mine";
        if (mkdir(mine.c_str(), 0755) != 0)
            return std::string("mkdir as the user: ") + std::strerror(errno);
        if (!writeText(mine + "/memory.max", std::to_string(40 * MiB)))
            return std::string("memory.max as the user: ") + std::strerror(errno);
        if (!writeText(mine + "/cgroup.procs", std::to_string(getpid())))
            return std::string("move as the user: ") + std::strerror(errno);
        return checkIn(mine);
    });
}

}  // namespace

int main(int argc, char **argv) {
    const bool withSwap = argc > 1 && std::strcmp(argv[1], "swap") == 0;
    if (!enableMemory(kTop)) report("setup", false, "cannot hand the memory controller down");
    if (!withSwap) {
        cases(false);
        namespaceCases();
        moveCases();
        delegationCase();
    } else {
        cases(true);
    }
    std::printf("QZDONE %d\n", failures);
    return failures == 0 ? 0 : 1;
}
