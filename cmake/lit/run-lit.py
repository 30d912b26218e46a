#!/usr/bin/env python3
"""Runs one lit suite with its working files in a folder of this run's own.

   run-lit.py LIT SITE_CONFIG SUITE_DIR [lit options...]

Each test works in its own %t below that folder, so two test runs in one
build folder never share (or remove) each other's files. The folder is
removed when every test passed and kept, for a look, when one failed. Where
the checkout or the build folder has a blank in its path, the tests see them
through symbolic links in a folder without blanks, removed afterwards."""
import os
import shutil
import subprocess
import sys
import tempfile

lit, site, suite, *options = sys.argv[1:]
os.makedirs(suite, exist_ok=True)

# A checkout or build folder whose path has a blank: the tests see it through
# a folder without blanks that lit.cfg.py fills (symbolic links, a copy of
# the staged tree), and this run's files lie there too.
source_root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
alias = None
if any(c.isspace() for c in source_root + os.path.abspath(suite)):
    tmp = tempfile.gettempdir()
    alias = tempfile.mkdtemp(prefix="zqv-lit-",
                             dir=tmp if not any(c.isspace() for c in tmp) else "/tmp")
    os.chmod(alias, 0o755)
    options = ["--param", "zqv_alias_dir=" + alias, *options]
run = tempfile.mkdtemp(prefix="run-", dir=alias or suite)
os.chmod(run, 0o755)  # as any folder: tests may run a step as another user
status = subprocess.call([sys.executable, lit, "-sv", "--param", "zqv_site_config=" + site,
                          "--param", "zqv_exec_root=" + run, *options, suite])
if status == 0:
    shutil.rmtree(alias or run, ignore_errors=True)  # links are removed, not followed
else:
    print("test files kept in " + run)
sys.exit(status)
