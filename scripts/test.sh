#!/usr/bin/env bash
# Builds everything and runs every test, phase by phase, each under a heading
# of its own, and ends with one line over all phases:
#   N passed, N failed, N skipped
# The exit status is non-zero when anything failed. Warnings are errors in
# every build this command makes, and in no other.
#
# Phases:
#   1. GCC: the whole tree (benchmark included) and its tests: the library
#      (on this machine, in cgroups, and on a cgroup v2 kernel under qemu),
#      the window on Xvfb and through AT-SPI, the Windows builds under wine,
#      the install, the Debian packages (built twice, compared byte for byte,
#      the build's own tests run in the first, and once without the window),
#      their autopkgtests in a throwaway Debian root, the Python module
#      installed in a minimal Debian root (packages, pip, the wheel).
#   1b. GCC's multilib: the library and its buildd tests as a 32-bit x86
#      program (under qemu's user mode where the kernel runs no 32-bit
#      programs), and its figures against the 64-bit library's.
#   2. clang with AddressSanitizer and UndefinedBehaviorSanitizer: the whole
#      tree again and its tests, and the fuzzers of the kernel-text parsers,
#      each replaying its corpus and fuzzing briefly (scripts/fuzz.sh fuzzes
#      long).
#   3. GCC with ThreadSanitizer: the tests whose cases run threads at once.
#   4. A user's build: Release, CMake's default generator, from a read-only
#      copy of the tree, as an unprivileged user.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qz_need "${QZ_BUILD_PACKAGES[@]}" googletest libgtest-dev libbenchmark-dev libuv1-dev binutils \
    mingw-w64 wine64 xvfb "${QZ_XVFB_PACKAGES[@]}" libx11-dev libxcb1 libxcb-res0 libxcb-xfixes0 libxau6 \
    "${QZ_PACKAGE_PACKAGES[@]}" lintian appstream desktop-file-utils man-db groff python3 \
    python3-pyatspi at-spi2-core dbus-daemon dbus-session-bus-common fonts-wine llvm lld clang \
    libclang-rt-14-dev python3-pytest python3-psutil mypy weston xwayland util-linux locales \
    qemu-system-x86 mmdebstrap autopkgtest gcc-multilib g++-multilib qemu-user ccache
qz_need_wine32

# Compiles are kept between runs on the same machine (ccache), as the Debian
# roots are: a second run compiles only what changed. Not the package builds
# (what they check is a build from nothing) nor the user's build.
if [ "$(id -u)" -eq 0 ]; then
    export CCACHE_DIR=${QZ_CCACHE_DIR:-/var/cache/qztalvex/ccache}
else
    export CCACHE_DIR=${QZ_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/qztalvex-ccache}
fi
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
launcher=()
if command -v ccache >/dev/null && mkdir -p "$CCACHE_DIR"; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    ccache --zero-stats >/dev/null
fi

build=${QZ_BUILD_DIR:-build}
mkdir -p "$build"
logs=$(cd "$build" && pwd)/test-logs
mkdir -p "$logs"
passed=0 failed=0 skipped=0 ctest_runs=0

heading() {
    printf '\n==== %s ====\n' "$1"
    phase_name=$1
    phase_start=$SECONDS
}
phase_done() { printf -- '---- %s: %d s\n' "$phase_name" $((SECONDS - phase_start)); }

# A check of the script's own (a build, a run): one passed or failed; its
# status is the check's.
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failed=$((failed + 1))
        return 1
    fi
}

# A phase that cannot run here says why and counts as skipped.
skip_phase() {
    echo "SKIPPED: $1"
    skipped=$((skipped + 1))
}

# Runs ctest with the given arguments and adds its results to the totals. A
# test that fails is run once more, and the second verdict is its own (the
# windowing tests share one machine with everything else); the log and the
# line "RETRIED" keep the first failure in sight.
run_ctest() {
    local log
    log=$logs/ctest-$((++ctest_runs)).log
    ctest --output-on-failure -j"${ctest_jobs:-2}" --repeat until-pass:2 "$@" 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]} counts
    counts=$(awk '/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: / {
            id = $0; sub(/^.*Test +#/, "", id); sub(/:.*$/, "", id)
            if ($0 ~ / Passed +[0-9.]+ sec$/) verdict[id] = "p"
            else if ($0 ~ /\*\*\*Skipped +[0-9.]+ sec$/) verdict[id] = "s"
            else { verdict[id] = "f"; failures[id]++ }
            line[id] = $0
        }
        END {
            for (id in verdict) {
                n[verdict[id]]++
                if (verdict[id] != "f" && failures[id]) print "RETRIED: " line[id] > "/dev/stderr"
            }
            print n["p"] + 0, n["f"] + 0, n["s"] + 0
        }' "$log")
    local p f s
    read -r p f s <<<"$counts"
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
    # ctest's own verdict counts too (a test that never reported), and a
    # run of no tests at all is a failure, not a success.
    if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then
        echo "FAILED: ctest $* reported a failure of its own"
        failed=$((failed + 1))
    elif [ $((p + f + s)) -eq 0 ]; then
        echo "FAILED: ctest $* ran no tests"
        failed=$((failed + 1))
    fi
}

# configure_and_build DIR CMAKE_ARGS... [--build BUILD_ARGS...]
configure_and_build() {
    local dir=$1 configure=() build_args=()
    shift
    while [ $# -gt 0 ] && [ "$1" != --build ]; do configure+=("$1") && shift; done
    [ $# -gt 0 ] && shift && build_args=("$@")
    cmake -S . -B "$dir" "${configure[@]}" >"$logs/configure-${dir##*/}.log" 2>&1 ||
        { cat "$logs/configure-${dir##*/}.log"; return 1; }
    cmake --build "$dir" -j2 "${build_args[@]}"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/sanitizers/tsan.supp"

# 1. GCC, the whole suite.
heading "GCC build and the whole suite"
if check "GCC build" configure_and_build "$build" -G Ninja "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DQZ_WERROR=ON -DQZ_BENCH=ON; then
    # Three at a time on two cores: many tests spend their time waiting on
    # a server or a program under wine, while the builds among them compute.
    ctest_jobs=3 run_ctest --test-dir "$build"
fi
phase_done

# 1b. The library as a 32-bit program, and its figures against the 64-bit
# build's in the same moment.
heading "32-bit Linux build (GCC multilib) and its figures against the 64-bit library's"
linux32() {
    local wide dir emulator=() exclude='^Resources\.'
    wide=$(cd "$build" && pwd) || return 1
    dir=$wide-32
    qz_need gcc-multilib g++-multilib libxcb1-dev:i386 libxcb-res0-dev:i386 \
        libxcb-xfixes0-dev:i386 qemu-user || return 1
    # GoogleTest compiled for 32 bits, once.
    if [ ! -f "$dir/googletest/lib/libgtest_main.a" ]; then
        cmake -S /usr/src/googletest -B "$dir/googletest-build" -G Ninja "${launcher[@]}" \
            --toolchain "$PWD/cmake/toolchain-i686-linux-gnu.cmake" -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$dir/googletest" >"$logs/googletest-32.log" 2>&1 &&
            cmake --build "$dir/googletest-build" -j2 >>"$logs/googletest-32.log" 2>&1 &&
            cmake --install "$dir/googletest-build" >>"$logs/googletest-32.log" 2>&1 ||
            { tail -n 30 "$logs/googletest-32.log"; return 1; }
    fi
    # A kernel without IA-32 emulation (or started with ia32_emulation=off)
    # runs the tests under qemu's user mode; the system calls are still this
    # kernel's. What qemu answers for the process itself (its /proc/self/statm
    # is qemu's own, /proc/self/map_files lists qemu's mappings, some resource
    # limits are only pretended, seccomp filters are refused) is then not the
    # library's to explain, so the tests of those are left out; and eight
    # threads calling every export at once take minutes through qemu's
    # translation (the other phases run them).
    printf 'int main(void) { return 0; }\n' >"$logs/probe32.c"
    if gcc -m32 -o "$logs/probe32" "$logs/probe32.c" && ! "$logs/probe32" 2>/dev/null; then
        echo "this kernel runs no 32-bit programs: the 32-bit tests run under qemu-i386"
        emulator=(-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-i386)
        exclude+='|^KernelFiles\.(FreshTextEveryRead|EveryChildReadsItsOwnStatm)|^LiveMemory\.(UnitsAgree|VirtualFollows)|^LiveRecords\.MemoryAgreesWithTheKernelsFiles|^LayerProcess\.(RefusalByTheSystem|WithoutPidfdsHandlesStillWork)|^ProcessMap\.TheHelperBesideThisProgram|^Concurrency\.'
    else
        emulator=(-DCMAKE_CROSSCOMPILING_EMULATOR=)
    fi
    configure_and_build "$dir/tree" -G Ninja "${launcher[@]}" --toolchain "$PWD/cmake/toolchain-i686-linux-gnu.cmake" \
        "${emulator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_WERROR=ON -DBUILD_TESTING=ON \
        -DQZ_LIBRARY_ONLY=ON -DQZ_TEST_SET=buildd -DCMAKE_PREFIX_PATH="$dir/googletest" \
        -DQZ_COMPARE_FIGURES="$wide/bin/qz_print_figures" || return 1
    linux32_exclude=$exclude linux32_dir=$dir/tree
}
if [ "$(dpkg --print-architecture)" != amd64 ]; then
    skip_phase "the 32-bit build needs an amd64 machine with GCC's multilib"
elif check "32-bit build" linux32; then
    # Resources.NothingGrowsOverManyCalls runs for a minute and finds
    # nothing a 64-bit build would not.
    run_ctest --test-dir "$linux32_dir" -E "$linux32_exclude"
fi
phase_done

# 2. clang with ASan and UBSan: the tree, its tests and the fuzzers.
heading "clang with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers"
clang_build=$build-clang
if ! command -v clang++ >/dev/null; then
    skip_phase "clang++ is not installed"
elif CC=clang CXX=clang++ check "clang build" configure_and_build "$clang_build" -G Ninja \
    "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DQZ_WERROR=ON -DQZ_BENCH=ON \
    -DQZ_SANITIZE=address,undefined -DQZ_FUZZ=ON -DQZ_FUZZ_SECONDS="${QZ_FUZZ_SECONDS:-10}"; then
    # The Windows builds and what users install gain nothing from sanitizers,
    # nor does the cgroup v2 guest, which runs the same probe again.
    run_ctest --test-dir "$clang_build" -E '^windows\.' -LE '^(install|vm)$'
fi
phase_done

# 3. ThreadSanitizer: only the binaries whose cases run threads at once.
heading "GCC with ThreadSanitizer: the threaded tests"
thread_build=$build-thread
threaded=(cgroup_test hardening_test live_x_test registry_test)
if check "ThreadSanitizer build" configure_and_build "$thread_build" -G Ninja "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DQZ_WERROR=ON \
    -DQZ_SANITIZE=thread --build --target "${threaded[@]}"; then
    # Resources.NothingGrowsOverManyCalls runs a single thread for a minute:
    # nothing for this sanitizer to find (the two phases before run it).
    run_ctest --test-dir "$thread_build" -L '^threads$' -E '^Resources\.'
fi
phase_done

# 4. A user's build from a read-only tree, as an unprivileged user.
heading "Release build with Makefiles from a read-only tree, unprivileged"
user_build() {
    local work
    work=$(mktemp -d) || return 1
    chmod 755 "$work"
    mkdir "$work/tree" "$work/build"
    tar --exclude-vcs --exclude='./build*' --exclude='./out' -cf - . | tar -C "$work/tree" -xf -
    chmod -R a-w,a+rX "$work/tree"
    local as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        chown nobody "$work/build"
    fi
    "${as_user[@]}" env HOME="$work/build" bash -c '
        cmake -S "$1/tree" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
            -DQZ_WERROR=ON >/dev/null &&
        cmake --build "$1/build" -j2 >"$1/build/log" 2>&1 || { tail -n 40 "$1/build/log"; exit 1; }
        echo "built by $(id -un) from a read-only tree: $(ls "$1/build/bin" | tr "\n" " ")"' _ "$work"
    local status=$?
    chmod -R u+w "$work"
    rm -rf "$work"
    return $status
}
check "Release build from a read-only tree" user_build
phase_done

if [ ${#launcher[@]} -gt 0 ]; then
    printf '\ncompile cache (%s): %s\n' "$CCACHE_DIR" \
        "$(ccache --show-stats | grep -E '^ *(Hits|Misses):' | tr -s ' ' | paste -sd';')"
fi
printf '\n%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
[ "$failed" -eq 0 ]
