#!/usr/bin/env python3
"""Runs one lit suite with its working files in a folder of this run's own.

   run-lit.py LIT SITE_CONFIG SUITE_DIR [lit options...]

Each test works in its own %t below that folder, so two test runs in one
build folder never share (or remove) each other's files. The folder is
removed when every test passed and kept, for a look, when one failed."""
import os
import shutil
import subprocess
import sys
import tempfile

lit, site, suite, *options = sys.argv[1:]
os.makedirs(suite, exist_ok=True)
run = tempfile.mkdtemp(prefix="run-", dir=suite)
os.chmod(run, 0o755)  # as any folder: tests may run a step as another user
status = subprocess.call([sys.executable, lit, "-sv", "--param", "zqv_site_config=" + site,
                          "--param", "zqv_exec_root=" + run, *options, suite])
if status == 0:
    shutil.rmtree(run, ignore_errors=True)
else:
    print("test files kept in " + run)
sys.exit(status)
