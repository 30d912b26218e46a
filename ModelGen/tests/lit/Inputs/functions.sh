#!/bin/sh
# Converts a model of the functions fixture in its own folder beside rec.m:
#   functions.sh <dest-folder> <system> [<member> <sed-expression>]...
# builds <dest-folder>/m.slx with the given root system (a file of Inputs),
# writes m.m, keeps standard error in err.txt and the exit status in
# status.txt.
set -e
inputs=$(cd "$(dirname "$0")" && pwd)
dest=$1
system=$2
shift 2
sh "$inputs/fixture.sh" "$dest" functions SYSTEM "$system" "$@"
cp "$inputs/rec.m" "$dest/"
cd "$dest"
set +e
zqv-mdlcodegen m.slx m.m 2> err.txt
echo "status $?" > status.txt
