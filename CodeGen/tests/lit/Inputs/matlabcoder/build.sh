#!/bin/sh
# build.sh <outdir> <prog>: every C file of the output folder built with the
# end-to-end check's gcc line.
set -e
gcc -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused -o "$2" "$1"/*.c -lm
