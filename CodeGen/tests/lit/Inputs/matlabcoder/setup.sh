#!/bin/sh
# setup.sh <stage> <dir>: a program folder whose function foo is handed to
# MATLAB Coder, played by the stand-in template stub.m (run by GNU Octave
# through simbridge64): main.m, foo.m, the fixtures, an installation root
# root/ made from the staged Octave engine, and octpath/ with a no-op pragma
# for Octave's own run of the program.
set -e
here=$(dirname "$0")
stage=$1
dir=$2
mkdir -p "$dir"
cp -r "$here/fixture" "$here/octpath" "$here/stub.m" "$dir/"
mkdir -p "$dir/root/bin/win64"
: > "$dir/root/bin/matlab.exe"
cp "$stage/lib/linux64/octave-engine/libeng.dll" "$stage/lib/linux64/octave-engine/libmx.dll" \
  "$dir/root/bin/win64/"
printf 'x = [1 2 3];\ny = foo(x);\ndisp(y)\n' > "$dir/main.m"
printf "function y = foo(x)\nzqv_func_matlabcoder('GenTemplate', 'stub.m');\ny = x * 2 + 1;\nend\n" \
  > "$dir/foo.m"
