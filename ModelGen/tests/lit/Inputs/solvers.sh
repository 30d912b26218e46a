#!/bin/sh
# Converts the model of the folder <dir> (its simulink folder, solver ode1)
# once per solver named after it: <dir>/<solver>/m.m.
set -e
dir=$1
shift
for s in "$@"; do
  rm -rf "$dir/$s"
  mkdir "$dir/$s"
  cp -r "$dir/simulink" "$dir/$s/"
  sed -i "s|\"Solver\">ode1<|\"Solver\">$s<|" "$dir/$s/simulink/configSet0.xml"
  (cd "$dir/$s" && zip -qr -D m.slx simulink && zqv-mdlcodegen m.slx m.m 2>/dev/null)
done
