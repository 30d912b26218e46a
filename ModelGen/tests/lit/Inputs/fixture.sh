#!/bin/sh
# Builds an archive from a fixture folder of Inputs:
#   fixture.sh <dest-folder> <fixture> [<member> <sed-expression>]...
# copies the fixture's simulink folder into the destination, applies each
# sed expression to its member (a path such as simulink/blockdiagram.xml) and zips the result
# as <dest-folder>/m.slx.
set -e
dest=$1
src=$(dirname "$0")/$2
shift 2
rm -rf "$dest"
mkdir -p "$dest"
cp -r "$src/simulink" "$dest/"
while [ $# -ge 2 ]; do
  sed -i "$2" "$dest/$1"
  shift 2
done
cd "$dest"
zip -qr -D m.slx simulink
