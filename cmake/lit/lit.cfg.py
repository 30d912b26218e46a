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
# without blanks for the run (zqv_alias_dir), and the tests see both roots
# through symbolic links there.
alias_dir = lit_config.params.get("zqv_alias_dir")
if alias_dir:
    build_root = getattr(config, "zqv_build_root", config.zqv_binary_dir)
    roots = sorted([(build_root, "build"), (config.zqv_source_root, "source")],
                   key=lambda root: -len(root[0]))

    def _alias(path):
        for root, name in roots:
            if path == root or path.startswith(root.rstrip(os.sep) + os.sep):
                link = os.path.join(alias_dir, name)
                if not os.path.islink(link):
                    os.symlink(root, link)
                return link + path[len(root):]
        return path

    for attr in ["zqv_source_dir", "zqv_binary_dir", "zqv_stage", "zqv_stage_bin",
                 "zqv_source_root"]:
        setattr(config, attr, _alias(getattr(config, attr)))
    exec_root = _alias(exec_root)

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
for tool in ["octave", "scilab-cli", "xmllint", "dot", "jq", "unzip", "zip", "gcc", "g++", "script",
             "h5dump", "pkg-config"]:
    if shutil.which(tool):
        config.available_features.add(tool)
    else:
        missing.append(tool)
if strict and missing:
    lit_config.fatal("counterparts missing, their tests would not run: " + ", ".join(missing))

# Tests that make device nodes say REQUIRES: root.
if hasattr(os, "geteuid") and os.geteuid() == 0:
    config.available_features.add("root")

# Programs built with the sanitizers: tests that cannot run under them say
# UNSUPPORTED: asan.
if config.zqv_sanitize.upper() in ("ON", "1", "TRUE", "YES"):
    config.available_features.add("asan")
