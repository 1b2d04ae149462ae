#!/usr/bin/env bash
# Fuzzes the kernel-text parsers for a long time: each libFuzzer target
# replays its corpus (the captured kernel files, and what earlier runs
# found) and then fuzzes for SECONDS (default 600) under AddressSanitizer
# and UndefinedBehaviorSanitizer. The test command does the same for 10 s.
# A crash leaves its input beside the fuzzer in BUILD/fuzz/.
# Usage: bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
qz_need clang libclang-rt-14-dev cmake ninja-build

seconds=${1:-600}
dir=${QZ_BUILD_DIR:-build}-fuzz
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=ON -DQZ_LIBRARY_ONLY=ON -DQZ_FUZZ=ON -DQZ_SANITIZE=address,undefined \
    -DQZ_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j2 -L fuzz
