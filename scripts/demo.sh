#!/bin/bash
# Installs what is needed, builds, and runs the furthest working program on
# a bundled example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"
stage=build/release/stage/bin/linux64
if [ -x "$stage/zqv-codegen" ]; then
  "$stage/zqv-codegen" --outdir=build/demo examples/hello.m
elif [ -x "$stage/matrixcompare" ]; then
  "$stage/matrixcompare" matlab examples/octave_output.txt -
fi
