#!/bin/sh
# Prints the C lines of file $2 whose map entries come from source line $3.
jq -r --arg f "$2" --argjson l "$3" '.Mapping[$f].MMap[] | select(.[3] == $l) | .[0]' "$1" |
  while read -r n; do sed -n "${n}p" "$(dirname "$1")/$2"; done
