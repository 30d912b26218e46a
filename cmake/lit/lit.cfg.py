# Common configuration of the black-box suites: they run the staged programs.
import os
import lit.formats

config.name = "zqv-" + config.zqv_suite_name
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".test"]
config.excludes = ["Inputs"]
# The runner gives each run a folder of its own, so that two runs in one build
# folder do not share their tests' %t.
exec_root = lit_config.params.get("zqv_exec_root", config.zqv_binary_dir)

# lit puts its substitutions into the command lines as they are, and many
# tests use them inside quoted words, so a path with a blank would split.
# Where the checkout or the build folder has one, the runner makes a folder
# without blanks for the run (zqv_alias_dir) with symbolic links to both
# roots, and every path below them that a substitution puts into a command
# line is written through those links instead (lit resolves links in its own
# roots, so the paths are rewritten after the other substitutions, in a
# second round of expansion). The staged tree is copied there: a program
# that finds its installation from its own path then sees the same folder
# as the test.
alias_dir = lit_config.params.get("zqv_alias_dir")
if alias_dir:
    import re
    import shutil
    rewrites = []
    stage = os.path.realpath(config.zqv_stage)
    if any(c.isspace() for c in stage):
        stage_copy = os.path.join(alias_dir, "stage-" + config.zqv_suite_name)
        shutil.copytree(stage, stage_copy, symlinks=True)
        stage_bin = os.path.realpath(config.zqv_stage_bin)
        config.zqv_stage_bin = os.path.join(stage_copy, os.path.relpath(stage_bin, stage))
        config.zqv_stage = stage_copy
        rewrites.append((stage, stage_copy))
    build_root = getattr(config, "zqv_build_root", config.zqv_binary_dir)
    links = [(os.path.realpath(build_root), "build"),
             (os.path.realpath(config.zqv_source_root), "source")]
    for root, name in links:
        link = os.path.join(alias_dir, name)
        if not os.path.islink(link):
            os.symlink(root, link)
        rewrites.append((root, link))
    # The inner folders first: the stage lies in the build folder, which may
    # lie in the checkout.
    rewrites.sort(key=lambda rewrite: -len(rewrite[0]))
    config.substitutions[0:0] = [(re.escape(root) + r"(?=[/'\"\s]|$)", alias)
                                 for root, alias in rewrites]
    config.recursiveExpansionLimit = 10

config.test_source_root = config.zqv_source_dir
config.test_exec_root = exec_root

path = [config.zqv_stage_bin, "/usr/lib/llvm-14/bin", os.environ.get("PATH", "")]
config.environment["PATH"] = os.pathsep.join(path)
for var in ["HOME", "TMPDIR", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"]:
    if var in os.environ:
        config.environment[var] = os.environ[var]
config.environment["LC_ALL"] = "C"

config.substitutions.append(("%stage", config.zqv_stage))
config.substitutions.append(("%bin", config.zqv_stage_bin))
config.substitutions.append(("%inputs", os.path.join(config.zqv_source_dir, "Inputs")))
config.substitutions.append(("%srcroot", config.zqv_source_root))

# Counterparts, so a suite can say REQUIRES: octave. A developer without one
# sees its tests as UNSUPPORTED; with the parameter zqv_require_oracles (or
# ZQV_REQUIRE_ORACLES=1 in the environment), as the test command sets it, a
# missing one is an error, so the suite cannot pass without testing.
import shutil
def _on(value):
    return str(value).upper() in ("ON", "1", "TRUE", "YES")
strict = _on(lit_config.params.get("zqv_require_oracles", "")) or \
    _on(os.environ.get("ZQV_REQUIRE_ORACLES", ""))
missing = []
for tool in ["octave", "scilab-cli", "xmllint", "dot", "jq", "unzip", "zip", "gcc", "g++", "make", "script",
             "h5dump", "pkg-config", "chromium", "valgrind"]:
    if shutil.which(tool):
        config.available_features.add(tool)
    else:
        missing.append(tool)
# "opencl-device": the OpenCL loader finds a device (PoCL on the CPU in CI),
# on which generated programs run their kernels.
def _opencl_device():
    import subprocess
    if not shutil.which("clinfo") or not os.path.exists("/usr/include/CL/cl.h"):
        return False
    try:
        listed = subprocess.run(["clinfo", "-l"], capture_output=True, text=True, timeout=120)
    except (OSError, subprocess.SubprocessError):
        return False
    return listed.returncode == 0 and "Device" in listed.stdout
if _opencl_device():
    config.available_features.add("opencl-device")
else:
    missing.append("an OpenCL device (clinfo -l)")
if strict and missing:
    lit_config.fatal("counterparts missing, their tests would not run: " + ", ".join(missing))

# Tests that make device nodes say REQUIRES: root.
if hasattr(os, "geteuid") and os.geteuid() == 0:
    config.available_features.add("root")

# Programs built with the sanitizers: tests that cannot run under them say
# UNSUPPORTED: asan.
if config.zqv_sanitize.upper() in ("ON", "1", "TRUE", "YES"):
    config.available_features.add("asan")
