// Processes that share the caller's memory and run on a stack of their own,
// and the bare system calls such a process may make.
//
// A child made with CLONE_VM copies nothing of its parent's address space,
// so it costs the same whatever the parent's size (a fork copies the page
// tables of every mapping). It also shares everything the parent's threads
// are changing, so from its first instruction it touches nothing but its
// own stack and what the parent prepared for it before the clone: no
// allocator, no locks, no errno, no thread-local storage at all (its thread
// pointer is still the parent thread's, whose memory may be freed while the
// child lives). Its code is compiled without instrumentation and without
// the stack protector, and makes system calls only through rawSyscall.
//
// Only x86-64 and i386 are served; elsewhere every clone fails with ENOSYS.
#pragma once

#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#if defined(__clang__) || defined(__GNUC__)
#define QZ_BARE_CHILD \
    __attribute__((no_sanitize("address", "thread", "undefined"), no_stack_protector, noinline))
#else
#define QZ_BARE_CHILD
#endif

namespace qz::os {

// The code a child runs, with its argument; it must end with rawExit.
using ChildEntry = void (*)(void *);

// A region of the caller's memory for one child: its stack, with the entry
// and argument laid on top where the child's first instructions take them.
struct ChildStack {
    void *base = nullptr;
    std::size_t size = 0;
};

// A system call's raw result: -errno on failure; errno is left alone.
__attribute__((always_inline)) inline long rawSyscall(long number, long a = 0, long b = 0,
                                                      long c = 0, long d = 0, long e = 0) {
#if defined(__x86_64__)
    long result;
    register long r10 __asm__("r10") = d;
    register long r8 __asm__("r8") = e;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
                     : "rcx", "r11", "memory");
    return result;
#elif defined(__i386__)
    long result;
    __asm__ volatile("int $0x80"
                     : "=a"(result)
                     : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d), "D"(e)
                     : "memory");
    return result;
#else
    (void)number, (void)a, (void)b, (void)c, (void)d, (void)e;
    return -38;  // ENOSYS
#endif
}

[[noreturn]] __attribute__((always_inline)) inline void rawExit(long status) {
    for (;;) rawSyscall(SYS_exit_group, status);
}

// clone3 with args (its stack is set from stack here), the child running
// entry(argument) on stack; the child's id or -errno, -ENOSYS where the
// kernel or a filter offers no clone3.
long rawClone3(void *args, std::size_t argsSize, ChildStack stack, ChildEntry entry,
               void *argument);

// The same through the older clone: flags with the exit signal in their low
// byte, the pidfd (CLONE_PIDFD) stored in *pidfd.
long rawClone(unsigned long flags, int *pidfd, ChildStack stack, ChildEntry entry, void *argument);

}  // namespace qz::os
