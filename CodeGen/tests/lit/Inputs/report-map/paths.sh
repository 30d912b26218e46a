#!/bin/sh
# Prints every path of the map's "Files" that is not absolute or names no file.
jq -r '.Files[]' "$1" | while read -r p; do
  case "$p" in
  /*) test -f "$p" || echo "missing $p" ;;
  *) echo "relative $p" ;;
  esac
done
echo done
