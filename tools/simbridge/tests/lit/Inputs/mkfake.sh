#!/bin/sh
# mkfake.sh <root> <win32|win64> [cc flags...]: an installation root whose
# engine is the recording engine of fakeeng.c.
set -e
root=$1
arch=$2
shift 2
here=$(dirname "$0")
mkdir -p "$root/bin/$arch"
: > "$root/bin/matlab.exe"
echo 'int zqvFakeMatrixLibrary;' > "$root/mx.c"
gcc -shared -fPIC -o "$root/bin/$arch/libmx.dll" "$root/mx.c"
gcc -shared -fPIC "$@" -o "$root/bin/$arch/libeng.dll" "$here/fakeeng.c"
