#include "proc_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace qz::os {
namespace {

struct Row {
    KernelSource source;
    const char *path;
};

// Every kernel source the layer reads. Each is proved ours the same way:
// the descriptor is opened by the call that reads it and closed before that
// call returns (CallFile).
constexpr Row kSources[] = {
    {KernelSource::Meminfo, "/proc/meminfo"},
    {KernelSource::SelfStatm, "/proc/self/statm"},
    {KernelSource::Stat, "/proc/stat"},
    {KernelSource::Cpuinfo, "/proc/cpuinfo"},
    // cpu0's highest clock. Not scaling_cur_freq: that one is a momentary
    // figure, and on some machines reading it takes milliseconds.
    {KernelSource::CpuMaxFreq, "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"},
    // Which memory cgroup the process is in, and where each hierarchy is mounted.
    {KernelSource::SelfCgroup, "/proc/self/cgroup"},
    // The process's cgroup namespace, a link named for it (not read, only
    // its name): whether a path of "/" is the top of the whole hierarchy.
    {KernelSource::SelfCgroupNamespace, "/proc/self/ns/cgroup"},
    {KernelSource::SelfMountinfo, "/proc/self/mountinfo"},
    // Which file each part of the process's memory comes from: where the
    // library itself lies, and so its helper program.
    {KernelSource::SelfMaps, "/proc/self/maps"},
    // A memory cgroup's limits and usage, cgroup v2 then v1, by name within
    // the cgroup's directory; kernfs makes them afresh on every read as
    // /proc does. The last marks the top of a v1 hierarchy, which takes no
    // limit.
    {KernelSource::CgroupMax, "memory.max"},
    {KernelSource::CgroupSwapMax, "memory.swap.max"},
    {KernelSource::CgroupCurrent, "memory.current"},
    {KernelSource::CgroupSwapCurrent, "memory.swap.current"},
    {KernelSource::CgroupStat, "memory.stat"},
    {KernelSource::CgroupV1Limit, "memory.limit_in_bytes"},
    {KernelSource::CgroupV1Usage, "memory.usage_in_bytes"},
    {KernelSource::CgroupV1SwapLimit, "memory.memsw.limit_in_bytes"},
    {KernelSource::CgroupV1HierarchyRoot, "cgroup.sane_behavior"},
    // The processes in a cgroup, by their numbers in the reader's pid
    // namespace: where in a mount the process's own cgroup lies.
    {KernelSource::CgroupProcs, "cgroup.procs"},
};

}  // namespace

const char *pathOf(KernelSource source) {
    for (const auto &row : kSources)
        if (row.source == source) return row.path;
    return nullptr;
}

namespace {

constexpr int kReading = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int openAt(int directory, const char *path, int flags) {
    int fd;
    do fd = openat(directory, path, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A path longer than open() takes (a cgroup nested deep below a long mount
// point), opened one directory at a time; every descriptor but the file's
// is closed again at once.
int openLong(std::string_view path) {
    int directory = openAt(AT_FDCWD, path.starts_with('/') ? "/" : ".", O_PATH | O_CLOEXEC);
    char name[NAME_MAX + 1];
    while (directory >= 0) {
        while (path.starts_with('/')) path.remove_prefix(1);
        const auto step = path.substr(0, path.find('/'));
        path.remove_prefix(step.size());
        const bool last = path.find_first_not_of('/') == std::string_view::npos;
        if (step.size() > NAME_MAX) break;
        std::memcpy(name, step.data(), step.size());
        name[step.size()] = '\0';
        const int next = openAt(directory, name, last ? kReading : O_PATH | O_CLOEXEC);
        close(directory);
        if (last) return next;
        directory = next;
    }
    if (directory >= 0) {  // a step longer than a name may be
        close(directory);
        errno = ENAMETOOLONG;
    }
    return -1;
}

}  // namespace

CallFile::CallFile(const char *path) {
    if (path == nullptr) return;
    const std::string_view whole(path);
    fd_ = whole.size() < PATH_MAX ? openAt(AT_FDCWD, path, kReading) : openLong(whole);
}

CallFile::~CallFile() {
    // Never retried: on Linux the number is free again whatever close says.
    if (fd_ >= 0) close(fd_);
}

ssize_t CallFile::read(char *buffer, std::size_t capacity) {
    if (fd_ < 0) return -1;
    std::size_t total = 0;
    while (total < capacity) {
        const std::size_t wanted = capacity - total;
        const ssize_t got = ::read(fd_, buffer + total, wanted);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // Only a read of nothing is the end: the kernel hands a /proc or
        // /sys file over in pieces of its own choosing (the mount table a
        // page at a time), whatever room the buffer has.
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(total);
}

ssize_t readFile(const char *path, char *buffer, std::size_t capacity) {
    CallFile file(path);
    return file.read(buffer, capacity);
}

ssize_t readSource(KernelSource source, char *buffer, std::size_t capacity) {
    return readFile(pathOf(source), buffer, capacity);
}

bool pathIn(std::string_view directory, KernelSource source, std::span<char> path) {
    const char *name = pathOf(source);
    if (name == nullptr) return false;
    const std::string_view tail(name);
    const bool slash = !tail.starts_with('/');
    if (directory.size() + slash + tail.size() >= path.size()) return false;
    char *out = path.data();
    std::memcpy(out, directory.data(), directory.size());
    if (slash) out[directory.size()] = '/';
    std::memcpy(out + directory.size() + slash, tail.data(), tail.size());
    out[directory.size() + slash + tail.size()] = '\0';
    return true;
}

}  // namespace qz::os
