// Runs one case of a test in a child process, so that whatever the case
// changes (its limits, its user, its mounts) ends with it. The case returns
// the child's exit status: 0 when it holds, kChildSkipped when this machine
// does not let it be set up, any other number a failure the test names.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace qz::test {

inline constexpr int kChildSkipped = 77;

// The child's exit status, 128 + the signal that ended it, or -1 when there
// was no child. make is what makes the child (fork, _Fork, a raw system call).
template <typename Case>
int runInChild(Case body, pid_t (*make)() = fork) {
    const pid_t child = make();
    if (child < 0) return -1;
    if (child == 0) _exit(body());
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// The same in a private mount namespace: the mounts the case makes are seen
// by no other process. Without the privilege to make one the case is skipped.
template <typename Case>
int runWithPrivateMounts(Case body) {
    return runInChild([&body] {
        if (unshare(CLONE_NEWNS) != 0) return kChildSkipped;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kChildSkipped;
        return body();
    });
}

// Whether the case held; if not, the child's status for the message.
inline testing::AssertionResult childHeld(int status) {
    if (status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "child status " << status;
}

}  // namespace qz::test

// Ends the test as skipped, saying why, when its child could not set the case up.
#define QZ_SKIP_IF_CHILD_SKIPPED(status, reason) \
    if ((status) == ::qz::test::kChildSkipped) GTEST_SKIP() << (reason)
