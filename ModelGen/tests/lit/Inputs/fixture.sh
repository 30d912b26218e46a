#!/bin/sh
# Builds an archive from a fixture folder of Inputs:
#   fixture.sh <dest-folder> <fixture> [<member> <sed-expression>]...
# copies the fixture's simulink folder into the destination, applies each
# sed expression to its member (a path such as simulink/blockdiagram.xml)
# and zips the result as <dest-folder>/m.slx. The member SYSTEM names a file
# of Inputs whose text replaces the empty root system "<System/>".
set -e
inputs=$(cd "$(dirname "$0")" && pwd)
dest=$1
src=$inputs/$2
shift 2
rm -rf "$dest"
mkdir -p "$dest"
cp -r "$src/simulink" "$dest/"
while [ $# -ge 2 ]; do
  if [ "$1" = SYSTEM ]; then
    python3 -c 'import sys
p, f = sys.argv[1], sys.argv[2]
s = open(p).read().replace("<System/>", open(f).read(), 1)
open(p, "w").write(s)' "$dest/simulink/blockdiagram.xml" "$inputs/$2"
  else
    sed -i "$2" "$dest/$1"
  fi
  shift 2
done
cd "$dest"
zip -qr -D m.slx simulink
