#!/bin/bash
# Installs what is needed, builds and runs the whole test suite:
#   1. Release with assertions: unit tests, black-box lit tests.
#   2. AddressSanitizer + UndefinedBehaviorSanitizer: the same tests.
#   3. clang libFuzzer targets, each for a bounded time.
# Nothing passes untested: a missing counterpart of the black-box tests
# (Octave, Scilab, xmllint, ...) and a stage without tests fail the run.
# A C/C++ file that is not formatted fails the run before anything is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
jobs=$(nproc)
gen=(-G Ninja)

echo "=== code style"
scripts/check-format.sh

echo "=== layering"
scripts/check-layers.py

echo "=== release build"
cmake -S . -B build/release "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DZQV_REQUIRE_ORACLES=ON >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release -j"$jobs" --output-on-failure --timeout 900 --no-tests=error

echo "=== sanitizer build"
cmake -S . -B build/asan "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DZQV_SANITIZE=ON -DZQV_REQUIRE_ORACLES=ON >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j"$jobs" --output-on-failure --timeout 900 --no-tests=error

echo "=== fuzz build"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DZQV_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$jobs" --target zqv_fuzzers
ctest --test-dir build/fuzz -j"$jobs" -L fuzz --output-on-failure --test-output-size-failed 65536 --no-tests=error
