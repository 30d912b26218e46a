#!/bin/sh
# End-to-end check of one program: compile DIR/main.m with zqv-codegen,
# build the C (gcc, g++ for C++), run it, run main.m in Octave and compare the
# two outputs after normalisation by matrixcompare. With -s the program is the
# Scilab script DIR/main.sce and the reference is scilab-cli's.
#
#   check.sh [-s] [-r] [-g GOLDEN] [-x STATUS] [-z OPTION]... DIR
#
# -s: a Scilab program, checked against scilab-cli.
# -r: only run the reference (work/ref.txt), to look at it alone.
# -g: compare the program's output byte for byte with the file GOLDEN
#     instead of with the reference's (the reference does not run).
# -x: the exit status both the program and the reference must end with
#     (default 0); with another status the program may write to stderr.
# -z: one more zqv-codegen option, for every build.
# The C is built once per output dialect, each with the matching --outlang
# and its compiler's -std (C90, GNU C90, C99, C11, GNU C99, C++98, C++03,
# GNU C++98, C++11 and the MISRA forms; -pedantic for the standard C90 and
# C++ dialects and for MISRA), and C99 once more under the
# undefined-behaviour sanitizer.
# A program with OpenCL kernels links the OpenCL loader and runs in its
# output folder, where its kernel files are; Octave gets no-op stand-ins of
# the OpenCL pragmas.
# Work files go to DIR/e2e: ref.txt and ref.n (the reference), gen-<variant>.txt
# and .n.
set -u
stubs=$(cd "$(dirname "$0")" && pwd)/opencl-stubs

usage="usage: check.sh [-s] [-r] [-g GOLDEN] [-x STATUS] [-z OPTION]... DIR"
expect=0
zc_opts=""
ref_only=0
golden=""
# The source, the reference's name and matrixcompare's two input types.
main=main.m
refname=Octave
reftype=matlab
gentype=matlab_qtv
while getopts "srg:x:z:" opt; do
  case $opt in
  s) main=main.sce refname=scilab-cli reftype=scilab gentype=scilab_qtv ;;
  r) ref_only=1 ;;
  g) golden=$OPTARG ;;
  x) expect=$OPTARG ;;
  z) zc_opts="$zc_opts $OPTARG" ;;
  *) echo "$usage" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
[ -z "$golden" ] || [ -f "$golden" ] || { echo "check.sh: $golden not found" >&2; exit 2; }
dir=$1
[ -f "$dir/$main" ] || { echo "check.sh: $dir/$main not found" >&2; exit 2; }

work=$dir/e2e
rm -rf "$work" && mkdir -p "$work" || exit 2

fail() {
  echo "check.sh: $*" >&2
  exit 1
}

if [ -z "$golden" ]; then
  if [ "$main" = main.sce ]; then
    # exec with mode -1 shows no implicit display: the programs print
    # through disp. A wide console keeps a long row on one line, as the
    # generated program prints it. Numbers show with 16 digits: the default
    # display has ten characters, fewer digits than are compared for a
    # small number (0.0012346, 1.235D-10).
    (cd "$dir" && scilab-cli -nb -quit \
      -e "format('e', 22); lines(0, 1000000); exec('main.sce', -1);" > e2e/ref.txt 2> e2e/ref.err)
  else
    (cd "$dir" && octave-cli -q --no-gui --norc --no-history \
      --eval "addpath('$stubs'); format long; source('main.m')" > e2e/ref.txt 2> e2e/ref.err)
  fi
  got=$?
  [ "$got" -eq "$expect" ] || { cat "$work/ref.err" >&2; fail "$refname ended with $got, expected $expect"; }
  matrixcompare $reftype "$work/ref.txt" "$work/ref.n" || fail "matrixcompare $reftype ref.txt"
fi
[ "$ref_only" -eq 0 ] || exit 0

for variant in c99 c11 gnu99 ubsan c90 misra-c90 gnu90 misra-c99 c++98 c++03 misra-c++03 \
  gnu++98 c++11; do
  # lang: the --outlang; cc and std: the build; extra: further flags.
  lang=$variant
  cc=gcc
  std=$variant
  extra=""
  case $variant in
  ubsan)
    lang="c99"
    std="c99"
    extra="-fsanitize=undefined,float-cast-overflow -fno-sanitize-recover"
    ;;
  c90) extra="-pedantic" ;;
  misra-c90) std="c90" extra="-pedantic" ;;
  misra-c99) std="c99" extra="-pedantic" ;;
  c++98 | c++03 | c++11) cc=g++ extra="-pedantic" ;;
  misra-c++03) cc=g++ std="c++03" extra="-pedantic" ;;
  gnu++98) cc=g++ ;;
  esac
  out=$work/out-$variant
  mkdir -p "$out" || exit 2
  # shellcheck disable=SC2086 # the options are separate words
  (cd "$dir" && zqv-codegen --outdir "e2e/out-$variant" --outlang=$lang $zc_opts $main \
    > "e2e/zc-$variant.txt" 2>&1) || { cat "$work/zc-$variant.txt" >&2; fail "zqv-codegen ($variant)"; }
  # C++ dialects write .cpp files; g++ builds the library's .c files as C++.
  srcs=$(ls "$out"/*.c "$out"/*.cpp 2> /dev/null)
  [ -n "$srcs" ] || fail "zqv-codegen ($variant) wrote no C file"
  libs=-lm run=.
  [ -f "$out/zqv_codegen_opencl.c" ] && libs="-lOpenCL -lm" run=$out
  # shellcheck disable=SC2086
  $cc -std=$std -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused $extra \
    -o "$work/prog-$variant" $srcs $libs || fail "$cc ($variant)"
  prog=$(cd "$work" && pwd)/prog-$variant
  (cd "$run" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 exec "$prog") \
    > "$work/gen-$variant.txt" 2> "$work/gen-$variant.err"
  got=$?
  [ "$got" -eq "$expect" ] || { cat "$work/gen-$variant.err" >&2; fail "program ($variant) ended with $got, expected $expect"; }
  # A program that fails on purpose says why on stderr (gen-<variant>.err).
  [ "$expect" -eq 0 ] && [ -s "$work/gen-$variant.err" ] && { cat "$work/gen-$variant.err" >&2; fail "program ($variant) wrote to stderr"; }
  if [ -n "$golden" ]; then
    cmp "$golden" "$work/gen-$variant.txt" || fail "output differs from $golden ($variant)"
    continue
  fi
  matrixcompare $gentype "$work/gen-$variant.txt" "$work/gen-$variant.n" ||
    fail "matrixcompare $gentype gen-$variant.txt"
  diff "$work/ref.n" "$work/gen-$variant.n" || fail "output differs from $refname's ($variant)"
done
# Every dialect passed: only the C99 build's report page is read after this,
# and the others' pages are most of the work folder's size.
for d in "$work"/out-*; do
  [ "$d" = "$work/out-c99" ] || rm -f "$d"/*.html
done
exit 0
