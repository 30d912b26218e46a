#!/usr/bin/env python3
"""Calls every MATLAB built-in of the row tables with one argument more than
its most and one fewer than its least, and checks that each call ends the
compilation with status 6 and the argument-count message.

  arg-count.py ROWS_DIR WORK_DIR
"""
import glob
import os
import subprocess
import sys

OPEN_MAX = 32


def out_range(text):
    lo, _, hi = text.partition("-")
    return int(lo), int(hi or lo)


def read_rows(folder):
    rows = []
    for path in sorted(glob.glob(os.path.join(folder, "rows-*.tsv"))):
        with open(path, encoding="utf-8") as f:
            for no, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                name, lang, lo, hi, outs, _builder, twin = line.split("\t")
                rows.append({
                    "where": "%s:%d" % (os.path.basename(path), no),
                    "names": [name] + ([twin] if twin != "-" else []),
                    "matlab": lang in ("matlab", "both"),
                    "min": int(lo),
                    "max": OPEN_MAX if hi == "inf" else int(hi),
                    "open": hi == "inf",
                    "out": out_range(outs)[0],
                })
    return rows


def compile_call(work, name, count, outs):
    args = ", ".join(["1"] * count)
    targets = ", ".join("o%d" % k for k in range(outs))
    lhs = "[%s]" % targets if outs > 1 else "o0"
    with open(os.path.join(work, "t.m"), "w", encoding="utf-8") as f:
        f.write("%s = %s(%s);\n" % (lhs, name, args))
    run = subprocess.run(["zqv-codegen", "--outdir", "out", "t.m"], cwd=work,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         universal_newlines=True)
    return run.returncode, run.stderr


def main():
    rows_dir, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    rows = [r for r in read_rows(rows_dir) if r["matlab"]]
    # Counts some row accepts, per name and output count.
    known = {}
    for r in rows:
        for name in r["names"]:
            known.setdefault((name, r["out"]), set()).update(range(r["min"], r["max"] + 1))
    tried = set()
    failures = 0
    for r in rows:
        counts = []
        if not r["open"]:
            counts.append(r["max"] + 1)
        if r["min"] > 0:
            counts.append(r["min"] - 1)
        for name in r["names"]:
            for n in counts:
                key = (name, r["out"], n)
                if n in known[(name, r["out"])] or key in tried:
                    continue
                tried.add(key)
                status, err = compile_call(work, name, n, r["out"])
                text = "function %s: Function with %d parameters not supported" % (name, n)
                if status != 6 or text not in err:
                    failures += 1
                    print("%s: %s with %d arguments: status %d\n%s" % (r["where"], name, n, status,
                                                                     err.strip()))
    print("%d calls, %d failed" % (len(tried), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
