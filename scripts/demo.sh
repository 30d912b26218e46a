#!/bin/bash
# Installs what is needed, builds, and runs the programs on the bundled
# examples.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"
stage=build/release/stage/bin/linux64
out=build/demo
mkdir -p "$out"

echo "=== zqv-codegen examples/hello.m"
"$stage/zqv-codegen" --outdir="$out" examples/hello.m

echo "=== gcc the generated C and run it"
gcc -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused -o "$out/hello" "$out"/*.c -lm
"$out/hello"

echo "=== matrixcompare matlab examples/octave_output.txt"
"$stage/matrixcompare" matlab examples/octave_output.txt -
