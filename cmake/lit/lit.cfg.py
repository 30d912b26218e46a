# Common configuration of the black-box suites: they run the staged programs.
import os
import lit.formats

config.name = "zqv-" + config.zqv_suite_name
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".test"]
config.excludes = ["Inputs"]
config.test_source_root = config.zqv_source_dir
config.test_exec_root = config.zqv_binary_dir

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

# Optional counterparts, so a suite can say REQUIRES: octave.
import shutil
for tool in ["octave", "scilab-cli", "xmllint", "dot", "jq", "unzip", "zip", "gcc", "g++", "script", "h5dump"]:
    if shutil.which(tool):
        config.available_features.add(tool)

# Tests that make device nodes say REQUIRES: root.
if hasattr(os, "geteuid") and os.geteuid() == 0:
    config.available_features.add("root")

# Programs built with the sanitizers: tests that cannot run under them say
# UNSUPPORTED: asan.
if config.zqv_sanitize.upper() in ("ON", "1", "TRUE", "YES"):
    config.available_features.add("asan")
