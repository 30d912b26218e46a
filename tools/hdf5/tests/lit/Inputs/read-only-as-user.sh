#!/bin/sh
# read-only-as-user.sh PROGRAM INPUT: runs "PROGRAM convert2m INPUT ro.m" as
# an unprivileged user (as-user.sh) against a read-only ro.m that holds
# "keep", and prints the program's messages, its status, what ro.m holds
# then and the names in its folder.
#
# That user must reach the program, the input and the target, which the
# checkout and build folders need not allow (a home folder of mode 700): all
# three are copied into a fresh folder under /tmp, removed afterwards.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=$(command -v "$1")
dir=$(mktemp -d /tmp/zqv-as-user-XXXXXX)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$program" "$dir/prog"
cp "$2" "$dir/in.h5"
cp "$here/status.sh" "$dir/status.sh"
chmod 644 "$dir/in.h5" "$dir/status.sh"
mkdir "$dir/w"
chmod 777 "$dir/w"
echo keep > "$dir/w/ro.m"
chmod 444 "$dir/w/ro.m"
cd "$dir/w"
sh "$here/as-user.sh" sh "$dir/status.sh" "$dir/prog" convert2m "$dir/in.h5" "$dir/w/ro.m" 2>&1
echo "holds: $(cat "$dir/w/ro.m")"
echo "names: $(ls -A "$dir/w" | tr '\n' ' ')"
