// The kernel's files the layer reads, and the one way it reads them.
//
// A descriptor of ours lives for one call only: the file is opened, read
// from offset 0 and closed again before the call returns. So the only
// descriptor the layer ever reads or closes is one it opened a moment
// earlier on the same thread; a number the program closes and reuses, a
// fork (by whatever means: fork, _Fork, the raw system call) or an unload
// can never make it touch a file of someone else's, and /proc/self always
// names the process that is asking. A kept descriptor would save the open
// and the close, but nothing proves a kept number still ours: the program
// may close it and reuse it at any moment, even for its own descriptor on
// the same file (same device, same inode), and after fork /proc/self in it
// names the parent. So none is kept.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "text.h"

namespace qz::os {

// The kernel's own files, one row each in the table of proc_file.cpp.
enum class KernelSource {
    Meminfo,
    SelfStatm,
    Stat,
    Cpuinfo,
    CpuMaxFreq,
    SelfCgroup,
    SelfCgroupNamespace,
    SelfMountinfo,
    SelfMaps,
    // A memory cgroup's control files, named within the cgroup's directory.
    CgroupMax,
    CgroupSwapMax,
    CgroupCurrent,
    CgroupSwapCurrent,
    CgroupStat,
    CgroupV1Limit,
    CgroupV1Usage,
    CgroupV1SwapLimit,
    CgroupV1HierarchyRoot,
    CgroupProcs,
};

const char *pathOf(KernelSource source);

// A file opened for the length of one call, close-on-exec, never as a
// controlling terminal, and without waiting: a pipe put in a kernel file's
// place by a bind mount neither blocks the open nor, with nothing written to
// it, the read. Closed when it goes out of scope. (The descriptor is not
// checked to be a regular file: that would cost a system call on every
// read to guard against what only the administrator can do to /proc.)
class CallFile {
  public:
    explicit CallFile(const char *path);
    ~CallFile();
    CallFile(const CallFile &) = delete;
    CallFile &operator=(const CallFile &) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Reads on from where the last read ended (offset 0 at first) until
    // buffer is full or the file ends, which only a read that returns
    // nothing says. Returns the number of bytes read (capacity means there
    // may be more), or -1 if the file is not open or cannot be read.
    ssize_t read(char *buffer, std::size_t capacity);

  private:
    int fd_ = -1;
};

// One whole read of a file: open, read from offset 0, close. On -1, errno
// says why.
ssize_t readFile(const char *path, char *buffer, std::size_t capacity);
ssize_t readSource(KernelSource source, char *buffer, std::size_t capacity);

// The path of source within directory: a cgroup's control file by its name,
// or one of the absolute rows under another root (a test's fixture tree).
// Fails when it does not fit in path with its terminating zero.
bool pathIn(std::string_view directory, KernelSource source, std::span<char> path);

// Hands each whole line of file to take (without its newline), reading a
// buffer-full at a time: a line longer than buffer is skipped, and so is a
// last line without a newline. False when the file cannot be read, or runs
// past 64 MiB, which no file of the kernel's does.
template <typename Take>
bool forEachLine(CallFile &file, std::span<char> buffer, Take take) {
    std::size_t held = 0;
    bool skipping = false;  // the rest of a line longer than buffer
    for (std::size_t total = 0; total < (std::size_t{64} << 20);) {
        const std::size_t wanted = buffer.size() - held;
        const ssize_t got = file.read(buffer.data() + held, wanted);
        if (got < 0) return false;
        total += static_cast<std::size_t>(got);
        std::string_view text(buffer.data(), held + static_cast<std::size_t>(got));
        while (const auto line = nextLine(text)) {
            if (!skipping) take(*line);
            skipping = false;
        }
        if (static_cast<std::size_t>(got) < wanted) return true;  // read() returned 0
        // What is left is the start of the next line, kept for the next
        // read, unless it fills the buffer: then the line is passed over.
        skipping = text.size() == buffer.size();
        held = skipping ? 0 : text.size();
        std::memmove(buffer.data(), text.data(), held);
    }
    return false;
}

}  // namespace qz::os
