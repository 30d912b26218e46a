#!/bin/sh
# Builds a model of the delay fixture and converts it in its own folder:
#   convert.sh <dest-folder> <system file of Inputs> [<member> <sed-expression>]...
# next to m.m lie the step counter clk(u), the recorder rec(u) and the test
# stand-ins of the code generator's pragma functions; the converter's standard
# error goes to err.txt and its exit status to status.txt.
set -e
inputs=$(cd "$(dirname "$0")/.." && pwd)
dest=$1
system=$2
shift 2
sh "$inputs/fixture.sh" "$dest" delay SYSTEM "$system" "$@"
cp "$inputs/delay/clk.m" "$inputs/delay/rec.m" "$inputs/zqv_undef_weak.m" \
  "$inputs/zqv_submatrixdim.m" "$dest/"
cd "$dest"
set +e
zqv-mdlcodegen m.slx m.m 2> err.txt
echo "status $?" > status.txt
