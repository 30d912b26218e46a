#!/bin/sh
# End-to-end check of one Scilab program: compile DIR/main.sce with
# zqv-codegen, build the C with gcc, run it, run main.sce in scilab-cli and
# compare the two outputs after normalisation by matrixcompare.
#
#   check-scilab.sh [-r] [-g GOLDEN] [-x STATUS] [-z OPTION]... DIR
#
# -r: only run scilab-cli (work/ref.txt), to look at the reference alone.
# -g: compare the program's output byte for byte with the file GOLDEN
#     instead of with scilab-cli's (scilab-cli does not run).
# -x: the exit status both the program and scilab-cli must end with
#     (default 0).
# -z: one more zqv-codegen option, for every build.
# The C is built four times: C99, C11, GNU99 (each with the matching
# --outlang) and C99 under the undefined-behaviour sanitizer. Work files go
# to DIR/e2e: ref.txt and ref.n (scilab-cli), gen-<variant>.txt and .n.
set -u

usage="usage: check-scilab.sh [-r] [-g GOLDEN] [-x STATUS] [-z OPTION]... DIR"
expect=0
zc_opts=""
ref_only=0
golden=""
while getopts "rg:x:z:" opt; do
  case $opt in
  r) ref_only=1 ;;
  g) golden=$OPTARG ;;
  x) expect=$OPTARG ;;
  z) zc_opts="$zc_opts $OPTARG" ;;
  *) echo "$usage" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
[ -z "$golden" ] || [ -f "$golden" ] || { echo "check-scilab.sh: $golden not found" >&2; exit 2; }
dir=$1
[ -f "$dir/main.sce" ] || { echo "check-scilab.sh: $dir/main.sce not found" >&2; exit 2; }

work=$dir/e2e
rm -rf "$work" && mkdir -p "$work" || exit 2

fail() {
  echo "check-scilab.sh: $*" >&2
  exit 1
}

if [ -z "$golden" ]; then
  # -f shows no implicit display: the programs print through disp.
  (cd "$dir" && scilab-cli -nb -quit -f main.sce > e2e/ref.txt 2> e2e/ref.err)
  got=$?
  [ "$got" -eq "$expect" ] || { cat "$work/ref.err" >&2; fail "scilab-cli ended with $got, expected $expect"; }
  matrixcompare scilab "$work/ref.txt" "$work/ref.n" || fail "matrixcompare scilab ref.txt"
fi
[ "$ref_only" -eq 0 ] || exit 0

for variant in c99 c11 gnu99 ubsan; do
  case $variant in
  ubsan)
    lang="c99"
    extra="-fsanitize=undefined,float-cast-overflow -fno-sanitize-recover"
    ;;
  *)
    lang=$variant
    extra=""
    ;;
  esac
  out=$work/out-$variant
  mkdir -p "$out" || exit 2
  # shellcheck disable=SC2086 # the options are separate words
  (cd "$dir" && zqv-codegen --outdir "e2e/out-$variant" --outlang=$lang $zc_opts main.sce \
    > "e2e/zc-$variant.txt" 2>&1) || { cat "$work/zc-$variant.txt" >&2; fail "zqv-codegen ($variant)"; }
  ls "$out"/*.c > /dev/null 2>&1 || fail "zqv-codegen ($variant) wrote no C file"
  # shellcheck disable=SC2086
  gcc -std=$lang -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused $extra \
    -o "$work/prog-$variant" "$out"/*.c -lm || fail "gcc ($variant)"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$work/prog-$variant" > "$work/gen-$variant.txt" 2> "$work/gen-$variant.err"
  got=$?
  [ "$got" -eq "$expect" ] || { cat "$work/gen-$variant.err" >&2; fail "program ($variant) ended with $got, expected $expect"; }
  [ -s "$work/gen-$variant.err" ] && { cat "$work/gen-$variant.err" >&2; fail "program ($variant) wrote to stderr"; }
  if [ -n "$golden" ]; then
    cmp "$golden" "$work/gen-$variant.txt" || fail "output differs from $golden ($variant)"
    continue
  fi
  matrixcompare scilab_qtv "$work/gen-$variant.txt" "$work/gen-$variant.n" ||
    fail "matrixcompare scilab_qtv gen-$variant.txt"
  diff "$work/ref.n" "$work/gen-$variant.n" || fail "output differs from scilab-cli's ($variant)"
done
exit 0
