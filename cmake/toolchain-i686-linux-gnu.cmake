# A 32-bit x86 Linux build on 64-bit x86 Debian: GCC's multilib
# (gcc-multilib, g++-multilib) for the compiler and C library, the i386
# architecture's -dev packages for the rest (the X11 helper's libxcb).
#   cmake --toolchain cmake/toolchain-i686-linux-gnu.cmake ...
# On a kernel that runs no 32-bit programs (built without IA-32 emulation, or
# started with ia32_emulation=off), add
# -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-i386: the tests then run under qemu's
# user mode, their system calls still served by this kernel.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The i386 architecture's .pc files, and the architecture-independent ones.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
