#!/bin/sh
# Builds one program and runs it with arguments, for what check.sh cannot
# show: program arguments, files the program reads or writes, failures.
#
#   build-run.sh DIR FILE DIALECT [ARG]...
#
# Compiles DIR/FILE with zqv-codegen for the output dialect (c90, c99, c11 or
# c++98), builds the C as check.sh does (-pedantic for c90 and c++98), runs
# the program in DIR with the arguments, and prints its output followed by
# "status=N". Its standard error goes to DIR/DIALECT.err.
set -u
[ $# -ge 3 ] || { echo "usage: build-run.sh DIR FILE DIALECT [ARG]..." >&2; exit 2; }
dir=$1 file=$2 lang=$3
shift 3
cc=gcc extra=""
case $lang in
c90) extra="-pedantic" ;;
c99 | c11) ;;
c++98) cc=g++ extra="-pedantic" ;;
*) echo "build-run.sh: unknown dialect $lang" >&2; exit 2 ;;
esac
out=out-$lang
(cd "$dir" && rm -rf "$out" && zqv-codegen --outdir "$out" --outlang=$lang "$file" > "$lang.zc" 2>&1) ||
  { cat "$dir/$lang.zc" >&2; echo "build-run.sh: zqv-codegen ($lang) failed" >&2; exit 1; }
srcs=$(ls "$dir/$out"/*.c "$dir/$out"/*.cpp 2> /dev/null)
# shellcheck disable=SC2086 # the sources are separate words
$cc -std=$lang -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused $extra -o "$dir/prog-$lang" \
  $srcs -lm || { echo "build-run.sh: $cc ($lang) failed" >&2; exit 1; }
(cd "$dir" && "./prog-$lang" "$@" 2> "$lang.err")
echo "status=$?"
