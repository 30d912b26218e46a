#!/usr/bin/env python3
"""Checks that a black-box suite cannot pass untested: with a counterpart
missing, a test needing it is UNSUPPORTED for a developer but fails the run
when strictness is asked for (parameter or environment).

   check_strict.py LIT"""
import os
import subprocess
import sys
import tempfile

lit = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
runner = os.path.join(here, "..", "run-lit.py")
with tempfile.TemporaryDirectory() as tmp:
    site = os.path.join(tmp, "lit.site.cfg.py")
    with open(site, "w") as f:
        f.write(f"""config.zqv_suite_name = "strict"
config.zqv_source_dir = {os.path.join(here, "Inputs", "strict")!r}
config.zqv_binary_dir = {tmp!r}
config.zqv_stage = {tmp!r}
config.zqv_stage_bin = {tmp!r}
config.zqv_sanitize = "OFF"
config.zqv_source_root = {tmp!r}
config.zqv_build_root = {tmp!r}
lit_config.load_config(config, {os.path.join(here, "..", "lit.cfg.py")!r})
""")
    # A PATH without any counterpart; the runner's own files (kept when a run
    # fails) stay in here.
    env = dict(os.environ, PATH=tmp, TMPDIR=tmp)
    env.pop("ZQV_REQUIRE_ORACLES", None)

    def run(extra, strict_env=False):
        e = dict(env, ZQV_REQUIRE_ORACLES="1") if strict_env else env
        p = subprocess.run([sys.executable, runner, lit, site, tmp, *extra], env=e,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return p.returncode, p.stdout

    failures = []
    rc, out = run(["--param", "zqv_require_oracles=0"])
    if rc != 0 or "Unsupported" not in out:
        failures.append("without strictness the test must be unsupported:\n" + out)
    for extra, strict_env in ((["--param", "zqv_require_oracles=1"], False), ([], True)):
        rc, out = run(extra, strict_env)
        if rc == 0 or "counterparts missing" not in out or "octave" not in out:
            failures.append("with strictness a missing counterpart must fail:\n" + out)
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)
