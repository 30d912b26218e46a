#!/bin/sh
# Converts a control-block model in its own folder beside the test functions:
#   control.sh <dest-folder> <system> [<member> <sed-expression>]...
# builds <dest-folder>/m.slx from the control fixture with the given root
# system (a file of Inputs), writes m.m and keeps standard error in err.txt.
set -e
inputs=$(cd "$(dirname "$0")" && pwd)
dest=$1
system=$2
shift 2
sh "$inputs/fixture.sh" "$dest" control SYSTEM "$system" "$@"
cp "$inputs/clk.m" "$inputs/rec.m" "$inputs/cnt.m" "$inputs/zqv_undef_weak.m" \
  "$inputs/zqv_submatrixdim.m" "$dest/"
cd "$dest"
zqv-mdlcodegen m.slx m.m 2> err.txt
