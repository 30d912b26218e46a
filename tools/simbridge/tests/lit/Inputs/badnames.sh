#!/bin/sh
# badnames.sh <program>: runs the program on input names that the engine's
# "run" command cannot take, one line of output per name.
for name in "it's.m" "a;b.m" "a,b.m" "$(printf 'a\rb.m')" "$(printf 'a\nb.m')" "a b.m" \
  "a%b.m" "a#b.m" 'a"b.m' "a...b.m"; do
  : > "$name"
  "$1" --quiet "$name" > out.txt 2> err.txt
  status=$?
  printf 'status %s: ' "$status"
  tr '\r\n' '??' < err.txt
  echo
done
