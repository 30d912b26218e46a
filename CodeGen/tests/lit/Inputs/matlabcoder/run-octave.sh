#!/bin/sh
# run-octave.sh <dir> <out>: Octave's output of dir/main.m, the pragma a no-op.
cd "$1" && octave-cli -q --no-gui --norc --no-history \
  --eval "format long; addpath('octpath'); source('main.m')" > "$2"
