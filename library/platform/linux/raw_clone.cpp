#include "raw_clone.h"

#include <linux/sched.h>

#include <cerrno>

// The child's first instructions: the kernel starts it with its stack
// pointer at the top of the stack it was given, where the entry and its
// argument lie; it takes them, aligns the stack as the ABI wants, calls the
// entry, and ends should the entry ever return. The parent returns the
// system call's result as it is.
#if defined(__x86_64__)
__asm__(R"(
    .text
    .globl qz_raw_clone3
    .hidden qz_raw_clone3
    .type qz_raw_clone3, @function
qz_raw_clone3:
    mov $435, %eax
    syscall
    test %rax, %rax
    jz .Lqz_child_start
    ret
    .size qz_raw_clone3, .-qz_raw_clone3

    .globl qz_raw_clone
    .hidden qz_raw_clone
    .type qz_raw_clone, @function
qz_raw_clone:
    xor %r10d, %r10d
    xor %r8d, %r8d
    mov $56, %eax
    syscall
    test %rax, %rax
    jz .Lqz_child_start
    ret
.Lqz_child_start:
    xor %ebp, %ebp
    pop %rax
    pop %rdi
    and $-16, %rsp
    call *%rax
    mov $231, %eax
    mov $127, %edi
    syscall
    hlt
    .size qz_raw_clone, .-qz_raw_clone
)");
#elif defined(__i386__)
__asm__(R"(
    .text
    .globl qz_raw_clone3
    .hidden qz_raw_clone3
    .type qz_raw_clone3, @function
qz_raw_clone3:
    push %ebx
    mov 8(%esp), %ebx
    mov 12(%esp), %ecx
    mov $435, %eax
    int $0x80
    test %eax, %eax
    jz .Lqz_child_start
    pop %ebx
    ret
    .size qz_raw_clone3, .-qz_raw_clone3

    .globl qz_raw_clone
    .hidden qz_raw_clone
    .type qz_raw_clone, @function
qz_raw_clone:
    push %ebx
    push %esi
    push %edi
    mov 16(%esp), %ebx
    mov 20(%esp), %ecx
    mov 24(%esp), %edx
    xor %esi, %esi
    xor %edi, %edi
    mov $120, %eax
    int $0x80
    test %eax, %eax
    jz .Lqz_child_start
    pop %edi
    pop %esi
    pop %ebx
    ret
.Lqz_child_start:
    xor %ebp, %ebp
    pop %eax
    pop %ecx
    and $-16, %esp
    sub $12, %esp
    push %ecx
    call *%eax
    mov $252, %eax
    mov $127, %ebx
    int $0x80
    hlt
    .size qz_raw_clone, .-qz_raw_clone
)");
#endif

#if defined(__x86_64__) || defined(__i386__)
extern "C" long qz_raw_clone3(void *args, std::size_t size);
extern "C" long qz_raw_clone(unsigned long flags, void *stackTop, int *pidfd);
#endif

namespace qz::os {

namespace {

// The stack's top with the entry and its argument laid on it, aligned as
// the child's first instructions expect.
QZ_BARE_CHILD void *prepareTop(ChildStack stack, ChildEntry entry, void *argument) {
    auto top = reinterpret_cast<std::uintptr_t>(stack.base) + stack.size;
    top &= ~std::uintptr_t{15};
    top -= 2 * sizeof(std::uintptr_t);
    auto *words = reinterpret_cast<std::uintptr_t *>(top);
    words[0] = reinterpret_cast<std::uintptr_t>(entry);
    words[1] = reinterpret_cast<std::uintptr_t>(argument);
    return words;
}

}  // namespace

QZ_BARE_CHILD long rawClone3(void *args, std::size_t argsSize, ChildStack stack, ChildEntry entry,
                             void *argument) {
#if defined(__x86_64__) || defined(__i386__)
    void *top = prepareTop(stack, entry, argument);
    auto *clone = static_cast<clone_args *>(args);
    clone->stack = reinterpret_cast<std::uintptr_t>(stack.base);
    clone->stack_size = reinterpret_cast<std::uintptr_t>(top) - clone->stack;
    return qz_raw_clone3(args, argsSize);
#else
    (void)args, (void)argsSize, (void)stack, (void)entry, (void)argument;
    return -ENOSYS;
#endif
}

QZ_BARE_CHILD long rawClone(unsigned long flags, int *pidfd, ChildStack stack, ChildEntry entry,
                            void *argument) {
#if defined(__x86_64__) || defined(__i386__)
    return qz_raw_clone(flags, prepareTop(stack, entry, argument), pidfd);
#else
    (void)flags, (void)pidfd, (void)stack, (void)entry, (void)argument;
    return -ENOSYS;
#endif
}

}  // namespace qz::os
