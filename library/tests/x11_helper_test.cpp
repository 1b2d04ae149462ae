// The readers of what an X server and the kernel hand the library and its
// helper: setup blocks that lie about their lengths, client-id replies,
// lines of the process's map, pidfd entries, which answers are believed, and
// the pidfd the window routine hands to OpenProcess.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "client_ids.h"
#include "helper_path.h"
#include "pidfd.h"
#include "platform.h"
#include "setup_check.h"
#include "unix_diag.h"
#include "window_owner.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes &b, std::size_t at, std::uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}
void put32(Bytes &b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// A setup block: vendor string, formats, then screens with one depth of
// `visuals` visuals each; its length field set to what it holds.
Bytes setupBlock(std::size_t vendor, std::size_t formats, std::size_t screens,
                 std::size_t visuals) {
    const std::size_t size =
        40 + (vendor + 3) / 4 * 4 + formats * 8 + screens * (40 + 8 + visuals * 24);
    Bytes b(size, 0);
    b[0] = 1;
    put16(b, 6, static_cast<std::uint16_t>((size - 8) / 4));
    put16(b, 24, static_cast<std::uint16_t>(vendor));
    b[28] = static_cast<std::uint8_t>(screens);
    b[29] = static_cast<std::uint8_t>(formats);
    std::size_t at = 40 + (vendor + 3) / 4 * 4 + formats * 8;
    for (std::size_t i = 0; i < screens; ++i) {
        put32(b, at, 0x100 + static_cast<std::uint32_t>(i));  // the root
        b[at + 39] = 1;
        put16(b, at + 40 + 2, static_cast<std::uint16_t>(visuals));
        at += 40 + 8 + visuals * 24;
    }
    return b;
}

TEST(SetupBlock, RootsOfHonestBlocks) {
    const Bytes b = setupBlock(5, 7, 3, 2);
    for (int screen = 0; screen < 3; ++screen)
        EXPECT_EQ(qz::x11::rootOfScreen(b.data(), b.size(), screen), 0x100u + screen);
    EXPECT_FALSE(qz::x11::rootOfScreen(b.data(), b.size(), 3));
    EXPECT_FALSE(qz::x11::rootOfScreen(b.data(), b.size(), -1));
}

TEST(SetupBlock, LyingLengthsAreTurnedAway) {
    struct Lie {
        const char *what;
        std::size_t at;
        int width;  // 1, 2 or 4 bytes
        std::uint32_t value;
    };
    const Lie lies[] = {
        {"vendor length 65535", 24, 2, 65535},
        {"255 screens", 28, 1, 255},
        {"255 formats", 29, 1, 255},
        {"a depth count of 255", 40 + 8 + 56 + 39, 1, 255},
        {"65535 visuals", 40 + 8 + 56 + 40 + 2, 2, 65535},
        {"a block longer than sent", 6, 2, 0x4000},
        {"a block shorter than its fixed part", 6, 2, 0},
        {"a block of 36 bytes", 6, 2, 7},
    };
    for (const Lie &lie : lies) {
        Bytes b = setupBlock(5, 7, 1, 2);
        if (lie.width == 1) b[lie.at] = static_cast<std::uint8_t>(lie.value);
        if (lie.width == 2) put16(b, lie.at, static_cast<std::uint16_t>(lie.value));
        EXPECT_FALSE(qz::x11::rootOfScreen(b.data(), b.size(), 0)) << lie.what;
    }
    EXPECT_FALSE(qz::x11::rootOfScreen(nullptr, 0, 0));
    const Bytes b = setupBlock(0, 0, 1, 0);
    EXPECT_FALSE(qz::x11::rootOfScreen(b.data(), 39, 0));  // shorter than the fixed part
}

Bytes fixture(const std::string &name) {
    std::ifstream file(std::string(QZ_FIXTURES) + "/x11/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

TEST(SetupBlock, ACapturedShapeOfXvfbs) {
    const Bytes b = fixture("setup.xvfb-one-screen");  // the fuzzer's screen byte first
    ASSERT_GT(b.size(), 41u);
    EXPECT_EQ(qz::x11::rootOfScreen(b.data() + 1, b.size() - 1, 0), 0x1d9u);
    EXPECT_FALSE(qz::x11::rootOfScreen(b.data() + 1, b.size() - 2, 0));  // one byte short
}

std::vector<qz::x11::UnixSocket> diagOf(const Bytes &b, qz::x11::DiagPart &part) {
    std::vector<qz::x11::UnixSocket> sockets;
    part = qz::x11::readUnixDiag(
        b.data(), b.size(),
        [](const qz::x11::UnixSocket &socket, void *into) {
            static_cast<std::vector<qz::x11::UnixSocket> *>(into)->push_back(socket);
        },
        &sockets);
    return sockets;
}

TEST(SocketTable, SocketsNamesAndPeers) {
    const Bytes dump = fixture("unix_diag.dump");
    qz::x11::DiagPart part;
    auto sockets = diagOf(dump, part);
    EXPECT_EQ(part, qz::x11::DiagPart::Done);
    ASSERT_EQ(sockets.size(), 2u);
    EXPECT_EQ(sockets[0].inode, 1001u);
    EXPECT_EQ(sockets[0].peer, 2002u);
    EXPECT_EQ(sockets[0].name, std::string_view("\0/tmp/.X11-unix/X5", 18));
    EXPECT_EQ(sockets[1].inode, 2002u);
    EXPECT_EQ(sockets[1].peer, 1001u);
    EXPECT_TRUE(sockets[1].name.empty());
    // Without the end record: more to come.
    const Bytes open(dump.begin(), dump.end() - 20);
    sockets = diagOf(open, part);
    EXPECT_EQ(part, qz::x11::DiagPart::More);
    EXPECT_EQ(sockets.size(), 2u);
    // Cut inside a record, a record claiming more than the datagram, an
    // attribute claiming more than its record, an error record.
    struct Broken {
        const char *what;
        std::size_t at;
        std::uint16_t value;  // written at `at`; 0: the datagram is cut there
    };
    const Broken broken[] = {
        {"cut inside a record", 30, 0},
        {"record longer than the datagram", 0, 4096},
        {"attribute longer than its record", 32, 0x0fff},
        {"an error record", 4, 2},
    };
    for (const Broken &b : broken) {
        Bytes bad(dump.begin(), b.value == 0 ? dump.begin() + static_cast<long>(b.at) : dump.end());
        if (b.value != 0) put16(bad, b.at, b.value);
        diagOf(bad, part);
        EXPECT_EQ(part, qz::x11::DiagPart::Bad) << b.what;
    }
}

// A QueryClientIds reply with the given (client, mask, value words).
Bytes clientIds(
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::vector<std::uint32_t>>> &ids) {
    Bytes b(32, 0);
    put32(b, 8, static_cast<std::uint32_t>(ids.size()));
    for (const auto &[client, mask, values] : ids) {
        const std::size_t at = b.size();
        b.resize(at + 12 + values.size() * 4);
        put32(b, at, client);
        put32(b, at + 4, mask);
        put32(b, at + 8, static_cast<std::uint32_t>(values.size() * 4));
        for (std::size_t i = 0; i < values.size(); ++i) put32(b, at + 12 + i * 4, values[i]);
    }
    return b;
}

TEST(ClientIds, ThePidOfTheClientAsked) {
    const Bytes b = clientIds({{0x200000, 1, {}}, {0x200000, 2, {4242}}, {0x400000, 2, {77}}});
    EXPECT_EQ(qz::x11::clientPid(b.data(), b.size(), 0x200000), 4242u);
    EXPECT_EQ(qz::x11::clientPid(b.data(), b.size(), 0x400000), 77u);
    EXPECT_FALSE(qz::x11::clientPid(b.data(), b.size(), 0x600000));
}

TEST(ClientIds, ValuesPastTheReplyEndTheReading) {
    Bytes b = clientIds({{0x200000, 2, {4242}}});
    put32(b, 32 + 8, 0xfffffffc);  // a value length past the end
    EXPECT_FALSE(qz::x11::clientPid(b.data(), b.size(), 0x200000));
    b = clientIds({{0x200000, 2, {1, 2}}});  // two words: no pid
    EXPECT_FALSE(qz::x11::clientPid(b.data(), b.size(), 0x200000));
    b = clientIds({{0x200000, 2, {4242}}});
    put32(b, 8, 1000);  // more ids than the reply holds
    EXPECT_EQ(qz::x11::clientPid(b.data(), b.size(), 0x200000), 4242u);
    EXPECT_FALSE(qz::x11::clientPid(b.data(), 31, 0x200000));
}

TEST(ProcessMap, TheFileMappedAtAnAddress) {
    struct Row {
        const char *line;
        std::uintptr_t address;
        const char *file;
    };
    const Row rows[] = {
        {"f7001000-f7002000 r-xp 00001000 fd:01 1234   /usr/lib/libqztalvex.so.1.0.0", 0xf7001800,
         "/usr/lib/libqztalvex.so.1.0.0"},
        {"f7001000-f7002000 r-xp 00001000 fd:01 1234   /usr/lib/libqztalvex.so.1.0.0", 0xf7002000,
         ""},
        {"f7001000-f7002000 r-xp 00001000 fd:01 1234   /opt/a dir/lib.so (deleted)", 0xf7001000,
         "/opt/a dir/lib.so"},
        {"f7001000-f7002000 rw-p 00000000 00:00 0 ", 0xf7001000, ""},
        {"7ffc0000-7ffd0000 rw-p 00000000 00:00 0      [stack]", 0x7ffc0000, ""},
        {"garbage", 0, ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(qz::os::fileMappedAt(row.line, row.address), row.file) << row.line;
    // An address wider than the program's own words cannot be where it is
    // mapped: a 32-bit program finds nothing on such a line.
    constexpr std::string_view wide =
        "7f0000001000-7f0000002000 r-xp 00001000 fd:01 1234   /usr/lib/libqztalvex.so.1.0.0";
    if constexpr (sizeof(std::uintptr_t) >= 8) {
        EXPECT_EQ(qz::os::fileMappedAt(wide, static_cast<std::uintptr_t>(0x7f0000001800)),
                  "/usr/lib/libqztalvex.so.1.0.0");
    } else {
        for (const std::uintptr_t address :
             {std::uintptr_t{0}, std::uintptr_t{0x1800}, UINTPTR_MAX})
            EXPECT_EQ(qz::os::fileMappedAt(wide, address), "") << address;
    }
}

TEST(ProcessMap, TheRangeOfTheMappingAtAnAddress) {
    // The range names the mapping in /proc/self/map_files; an escaped
    // newline in the name does not matter.
    EXPECT_EQ(qz::os::rangeMappedAt(
                  "f7001000-f7002000 r-xp 00001000 fd:01 1234   /opt/a\\012b/lib.so", 0xf7001800),
              "f7001000-f7002000");
    EXPECT_EQ(qz::os::rangeMappedAt("f7001000-f7002000 rw-p 00000000 00:00 0 ", 0xf7001800), "");
    EXPECT_EQ(
        qz::os::rangeMappedAt("f7001000-f7002000 r-xp 00001000 fd:01 1234   /usr/lib/lib.so", 0x10),
        "");
    if constexpr (sizeof(std::uintptr_t) >= 8) {
        EXPECT_EQ(qz::os::rangeMappedAt(
                      "7f0000001000-7f0000002000 r-xp 00001000 fd:01 1234   /usr/lib/lib.so",
                      static_cast<std::uintptr_t>(0x7f0000001800)),
                  "7f0000001000-7f0000002000");
    }
}

TEST(HelperPath, WhoMayHavePutAPartOfIt) {
    struct Row {
        uid_t owner;
        mode_t mode;
        mode_t type;
        uid_t caller;
        bool trusted;
    };
    constexpr uid_t kOverflow = 65534;
    const Row rows[] = {
        {0, S_IFDIR | 0755, S_IFDIR, 1000, true},                // root's
        {1000, S_IFDIR | 0700, S_IFDIR, 1000, true},             // the caller's own
        {1001, S_IFDIR | 0755, S_IFDIR, 1000, false},            // another user's
        {0, S_IFDIR | 01777, S_IFDIR, 0, false},                 // a sticky /tmp
        {0, S_IFDIR | 0775, S_IFDIR, 0, false},                  // group-writable
        {0, S_IFREG | 0755, S_IFDIR, 0, false},                  // not a directory
        {0, S_IFREG | 0757, S_IFREG, 0, false},                  // a program others may change
        {1000, S_IFREG | 0755, S_IFREG, 1000, true},             // the caller's program
        {kOverflow, S_IFREG | 0755, S_IFREG, kOverflow, false},  // an unmapped owner
        {kOverflow, S_IFDIR | 0755, S_IFDIR, 0, false},
    };
    for (const Row &row : rows) {
        struct stat entry {};
        entry.st_uid = row.owner;
        entry.st_mode = row.mode;
        EXPECT_EQ(qz::os::trustworthy(entry, row.type, row.caller, kOverflow), row.trusted)
            << row.owner << " " << std::oct << row.mode << " as " << std::dec << row.caller;
    }
}

// Whether a build tree's directory lets others write (a umask of 002): the
// helper is then rightly not run from it.
bool othersMayWrite(const std::string &directory) {
    struct stat entry {};
    return stat(directory.c_str(), &entry) == 0 && (entry.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

TEST(ProcessMap, TheHelperBesideThisProgram) {
    char path[4200];
    if (!qz::os::x11HelperPath(path, sizeof path)) {
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        const std::string directory =
            length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
        const std::string parent = directory.substr(0, directory.rfind('/'));
        if (othersMayWrite(parent) || othersMayWrite(parent + "/qztalvex"))
            GTEST_SKIP()
                << "the build tree is writable by others (umask 002?): no helper runs from it";
        FAIL() << "no helper found beside " << parent;
    }
    const std::string found = path;
    EXPECT_TRUE(found.starts_with("/")) << found;
    EXPECT_TRUE(found.ends_with("/qztalvex/qztalvex-x11")) << found;
    EXPECT_FALSE(qz::os::x11HelperPath(path, 10));
}

TEST(Pidfd, ThePidOfAnEntry) {
    EXPECT_EQ(qz::os::pidInFdinfo(
                  "pos:\t0\nflags:\t02000002\nmnt_id:\t15\nino:\t1\nPid:\t4321\nNSpid:\t4321\n"),
              4321);
    EXPECT_EQ(qz::os::pidInFdinfo("Pid:\t-1\nNSpid:\t-1\n"), -1);  // its process has gone
    EXPECT_FALSE(qz::os::pidInFdinfo("pos:\t0\nflags:\t02\nmnt_id:\t15\nino:\t77\n"));
    EXPECT_FALSE(qz::os::pidInFdinfo("Pid:\t-2\n"));
    EXPECT_FALSE(qz::os::pidInFdinfo("Pid:\t12x\n"));
    EXPECT_FALSE(qz::os::pidInFdinfo("Pid:\t4321"));  // cut off
}

TEST(Pidfd, KeptNumbersProvedOrNot) {
    const pid_t child = fork();
    if (child == 0) {
        for (;;) pause();
    }
    const auto kept = qz::os::keepPidfd(qz::os::openPidfd(child), child);
    ASSERT_GE(kept.fd, 0);
    EXPECT_TRUE(qz::os::stillKept(kept));
    EXPECT_FALSE(qz::os::pidfdExited(kept.fd));
    auto other = kept;
    other.pidInProc = kept.pidInProc + 1;
    EXPECT_FALSE(qz::os::stillKept(other));  // a pidfd, but for another process
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(qz::os::stillKept(kept));  // its process gone, the descriptor still ours
    EXPECT_TRUE(qz::os::pidfdExited(kept.fd));

    // The program closes the number and puts a file of its own there.
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    ASSERT_EQ(dup2(pipes[0], kept.fd), kept.fd);
    EXPECT_FALSE(qz::os::stillKept(kept));
    // Or a pidfd of its own, for any process.
    const int own = qz::os::openPidfd(getpid());
    ASSERT_EQ(dup2(own, kept.fd), kept.fd);
    EXPECT_FALSE(qz::os::stillKept(kept));
    close(own);
    close(pipes[0]);
    close(pipes[1]);
    close(kept.fd);
    EXPECT_FALSE(qz::os::stillKept(kept));  // closed
}

// The pidfd the window routine leaves for OpenProcess: taken for its own id
// only, and when it can no longer be proved ours, nothing is opened at all.
TEST(OwnerHandOff, ThePidfdLeftDecidesWhatOpens) {
    const pid_t child = fork();
    if (child == 0) {
        for (;;) pause();
    }
    const auto opens = [](pid_t pid) {
        HANDLE process = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(pid));
        CloseHandle(process);
        return process != nullptr;
    };
    qz::os::leaveOwnerPidfd(child, qz::os::openPidfd(child));
    EXPECT_TRUE(opens(getpid()));  // left for another id: this one opens as ever
    EXPECT_TRUE(opens(child));     // nothing left any more: a plain open

    const int left = qz::os::openPidfd(child);
    qz::os::leaveOwnerPidfd(child, left);
    EXPECT_TRUE(opens(child));  // taken over

    const int replaced = qz::os::openPidfd(child);
    qz::os::leaveOwnerPidfd(child, replaced);
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    ASSERT_EQ(dup2(pipes[0], replaced), replaced);  // the program's own file now
    EXPECT_FALSE(opens(child));                     // the proof is gone: nothing opens
    EXPECT_NE(fcntl(replaced, F_GETFD), -1);        // and the program's file stays open
    close(replaced);
    close(pipes[0]);
    close(pipes[1]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(OwnerAnswer, BelievedFromTheCallersOwnUserOrRoot) {
    struct Row {
        std::uint32_t owner, serverUid, complete;
        uid_t caller;
        bool believed;
    };
    const std::uint32_t done = qz::x11::kComplete;
    const Row rows[] = {
        {4242, 1000, done, 1000, true},
        {4242, 0, done, 1000, true},
        {4242, 65534, done, 1000, false},
        {4242, 65534, done, 0, false},
        {4242, 1000, done, 0, false},
        {0, 1000, done, 1000, false},
        {0x80000000u, 0, done, 0, false},
        {4242, 1000, 0, 1000, false},
        // In a user namespace an unmapped server's owner and an unmapped
        // caller both show as the overflow uid: not the same user.
        {4242, 65534, done, 65534, false},
    };
    for (const Row &row : rows) {
        qz::x11::OwnerAnswer answer;
        answer.ownerPid = row.owner;
        answer.serverUid = row.serverUid;
        answer.complete = row.complete;
        EXPECT_EQ(qz::os::believable(answer, row.caller, 65534), row.believed)
            << row.owner << " " << row.serverUid << " " << row.caller;
    }
}

}  // namespace
