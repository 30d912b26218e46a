#!/usr/bin/env python3
"""Runs a command and checks its peak memory against the size of a file:
   peak.py FACTOR FILE COMMAND...
prints "peak within FACTOR" when the peak resident size is at most FACTOR
times the file's size (plus 8 MB for the program itself), else the numbers;
the command's status is passed on."""
import os
import resource
import subprocess
import sys

factor, path, command = float(sys.argv[1]), sys.argv[2], sys.argv[3:]
rc = subprocess.call(command, stdout=subprocess.DEVNULL)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
size = os.path.getsize(path)
if peak <= factor * size + (8 << 20):
    print("peak within %g" % factor)
else:
    print("peak %d bytes for %d bytes of input (%.2fx)" % (peak, size, peak / size))
sys.exit(rc)
