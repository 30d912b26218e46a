#!/usr/bin/env python3
"""Compiles every header below the given folders on its own.

A header that needs another one included first fails here, so each header
can be included anywhere as the first line.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys


def split(text):
    return [x for x in text.split(";") if x]


def headers(dirs, exts):
    for d in dirs:
        for base, subdirs, files in os.walk(d):
            subdirs[:] = sorted(s for s in subdirs if not s.startswith("."))
            for f in sorted(files):
                if f.endswith(exts):
                    yield os.path.join(base, f)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--cc", required=True)
    ap.add_argument("--includes", default="")
    ap.add_argument("--defines", default="")
    ap.add_argument("--dirs", default="")
    ap.add_argument("--c-dirs", default="")
    a = ap.parse_args()
    flags = ["-I" + i for i in split(a.includes)] + ["-D" + d for d in split(a.defines)]
    # Test helpers read the folders the test programs are built with.
    flags += ['-DZQV_TEST_SOURCE_DIR="."', '-DZQV_TEST_BINARY_DIR="."', '-DZQV_STAGE_DIR="."']
    jobs = []
    for h in headers(split(a.dirs), (".h", ".hpp")):
        jobs.append([a.cxx, "-std=c++17", "-x", "c++", "-fsyntax-only", "-Wall", "-Wextra",
                     "-Wno-unused-parameter"] + flags + [h])
    for h in headers(split(a.c_dirs), (".h",)):
        for lang, std in (("c", "-std=c90"), ("c", "-std=c99"), ("c++", "-std=c++98")):
            cc = a.cc if lang == "c" else a.cxx
            jobs.append([cc, std, "-x", lang, "-fsyntax-only", "-Wall", "-Wextra"] + flags + [h])
    if not jobs:
        print("check_headers: no header found", file=sys.stderr)
        return 1

    def run(cmd):
        # Compiled as the only include of a translation unit, as a user would.
        src = '#include "%s"\n' % cmd[-1]
        r = subprocess.run(cmd[:-1] + ["-"], input=src, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        return cmd, r.returncode, r.stdout

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as ex:
        for cmd, rc, out in ex.map(run, jobs):
            if rc != 0:
                failed += 1
                print("FAILED: " + " ".join(cmd[-1:] + cmd[1:2]))
                print(out)
    print("%d headers checked, %d failed" % (len(jobs), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
