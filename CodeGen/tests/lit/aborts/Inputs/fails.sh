#!/bin/sh
# Compiles DIR/FILE into DIR/o and prints what a failed run leaves: its
# diagnostics, "exit=N" and one "written: NAME" line for each C, header or
# dependency file in the output folder (a run that ends in an error writes
# none).
#
#   fails.sh DIR FILE
set -u
[ $# -eq 2 ] || { echo "usage: fails.sh DIR FILE" >&2; exit 2; }
cd "$1" || exit 2
rm -rf o && mkdir o || exit 2
zqv-codegen --outdir o "$2" 2>&1
echo "exit=$?"
for f in o/*.c o/*.h o/*.d; do
  [ -e "$f" ] && echo "written: $f"
done
exit 0
