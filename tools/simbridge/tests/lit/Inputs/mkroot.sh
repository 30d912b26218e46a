#!/bin/sh
# mkroot.sh <stage> <root> <win32|win64>...: an installation root whose
# engine is the staged Octave engine, in each folder named.
set -e
stage=$1
root=$2
shift 2
mkdir -p "$root/bin"
: > "$root/bin/matlab.exe"
for arch in "$@"; do
  mkdir -p "$root/bin/$arch"
  cp "$stage/lib/linux64/octave-engine/libeng.dll" "$stage/lib/linux64/octave-engine/libmx.dll" "$root/bin/$arch/"
done
