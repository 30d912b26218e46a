#!/usr/bin/env python3
"""Starts a command, sends it a signal as soon as its temporary output file
appears in the working directory, and prints how it ended.
   interrupt.py SIGNAL COMMAND..."""
import glob
import signal
import subprocess
import sys
import time

sig = getattr(signal, sys.argv[1])


def default_signals():
    # The test runner may ignore SIGINT; an ignored signal stays ignored in
    # the child, so the child gets the default handling back.
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, signal.SIG_DFL)


p = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, preexec_fn=default_signals)
deadline = time.time() + 60
while not glob.glob("*.tmp*") and p.poll() is None and time.time() < deadline:
    time.sleep(0.005)
if p.poll() is not None:
    print("ended before the signal, status", p.returncode)
    sys.exit(1)
p.send_signal(sig)
rc = p.wait()
print("ended by", signal.Signals(-rc).name if rc < 0 else "status %d" % rc)
