#!/usr/bin/env python3
"""Checks that includes go only downward.

Each area (CodeGen, ModelGen, qblib2) lists its folders in the "## Layers"
section of its README.md: a table, bottom-up, of folder, library and the
folders of the same area it may use. A source file under <area>/<folder>/
(tests excluded) may include "<area>/<other>/..." only when <other> is in
that list; files directly in the area folder may include anything of their
area. Across areas: qblib2 is below Shared, both are below CodeGen and
ModelGen, and these two never include each other.

  scripts/check-layers.py [AREA...] [--root DIR]

Exits 0 with a one-line summary when clean, 1 after listing every fault.
"""

import argparse
import os
import re
import sys

AREAS = ("CodeGen", "ModelGen", "qblib2")

# Areas whose headers the files of an area may not include.
FORBIDDEN_AREAS = {
    "qblib2": ("Shared", "CodeGen", "ModelGen"),
    "ModelGen": ("CodeGen",),
    "CodeGen": ("ModelGen",),
}

SOURCE_SUFFIXES = (".h", ".cpp", ".c")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')
TICKS_RE = re.compile(r"`([^`]+)`")


class Layer:
    def __init__(self, folder, library, uses, line):
        self.folder = folder
        self.library = library
        self.uses = uses
        self.line = line


def folder_name(text):
    return text.strip().rstrip("/")


def read_table(readme, rel_readme, faults):
    """The layers of one README, bottom-up, or None when it has no table."""
    try:
        with open(readme, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        faults.append(f"{rel_readme}: missing (it holds the area's layers table)")
        return None

    start = None
    for i, line in enumerate(lines):
        if line.strip() == "## Layers":
            start = i + 1
            break
    if start is None:
        faults.append(f'{rel_readme}: no "## Layers" section')
        return None

    rows = []
    for i in range(start, len(lines)):
        line = lines[i].strip()
        if line.startswith("#"):
            break
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip("|").split("|")]
            rows.append((i + 1, cells))

    if len(rows) < 2 or [c.lower() for c in rows[0][1]] != ["folder", "library", "may use"]:
        faults.append(
            f"{rel_readme}: the Layers section has no table "
            "with the columns | folder | library | may use |"
        )
        return None

    layers = []
    for lineno, cells in rows[1:]:
        if all(set(c) <= set("-: ") for c in cells):
            continue  # the separator row
        where = f"{rel_readme}:{lineno}"
        if len(cells) != 3:
            faults.append(f"{where}: a layers row has three columns")
            continue
        folder = TICKS_RE.fullmatch(cells[0])
        library = TICKS_RE.fullmatch(cells[1])
        if not folder or not library:
            faults.append(f"{where}: folder and library are written in backticks")
            continue
        if cells[2] == "nothing":
            uses = []
        else:
            uses = [folder_name(u) for u in TICKS_RE.findall(cells[2])]
            if not uses:
                faults.append(f'{where}: "may use" lists backticked folders or says nothing')
                continue
        layers.append(Layer(folder_name(folder.group(1)), library.group(1), uses, lineno))
    return layers


def check_table(layers, rel_readme, area_dir, faults):
    """Each folder uses only folders above it in the table, so it has no cycle."""
    below = set()
    for layer in layers:
        where = f"{rel_readme}:{layer.line}"
        if layer.folder in below:
            faults.append(f"{where}: folder {layer.folder} is listed twice")
        if not os.path.isdir(os.path.join(area_dir, layer.folder)):
            faults.append(f"{where}: {layer.folder}/ is not a folder of the area")
        for use in layer.uses:
            if use == layer.folder:
                faults.append(f"{where}: layer {layer.folder} lists itself")
            elif use not in below:
                faults.append(
                    f"{where}: layer {layer.folder} may use {use}, "
                    "which is not listed above it (the table runs bottom-up)"
                )
        below.add(layer.folder)


def has_sources(path):
    for dirpath, dirnames, filenames in os.walk(path):
        dirnames[:] = [d for d in dirnames if d != "tests" and not d.startswith(".")]
        if any(f.endswith(SOURCE_SUFFIXES) for f in filenames):
            return True
    return False


def area_files(area_dir):
    """Source files of the area, sorted, relative to the area folder."""
    found = []
    for dirpath, dirnames, filenames in os.walk(area_dir):
        dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
        for f in sorted(filenames):
            if f.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(dirpath, f), area_dir))
    return found


def check_area(root, area, faults):
    """Checks one area; returns the number of files and includes read."""
    area_dir = os.path.join(root, area)
    rel_readme = f"{area}/README.md"
    if not os.path.isdir(area_dir):
        faults.append(f"{area}/: no such folder under {root}")
        return 0, 0

    layers = read_table(os.path.join(area_dir, "README.md"), rel_readme, faults)
    allowed = None
    if layers is not None:
        check_table(layers, rel_readme, area_dir, faults)
        allowed = {layer.folder: set(layer.uses) for layer in layers}
        for entry in sorted(os.listdir(area_dir)):
            path = os.path.join(area_dir, entry)
            if entry == "tests" or entry.startswith(".") or not os.path.isdir(path):
                continue
            if entry not in allowed and has_sources(path):
                faults.append(
                    f"{area}/{entry}/: folder not placed in the layers table of {rel_readme}"
                )

    forbidden = FORBIDDEN_AREAS.get(area, ())
    files = area_files(area_dir)
    includes = 0
    for rel in files:
        parts = rel.split(os.sep)
        in_tests = "tests" in parts[:-1]
        folder = parts[0] if len(parts) > 1 else None
        shown = f"{area}/{'/'.join(parts)}"
        try:
            with open(os.path.join(area_dir, rel), encoding="utf-8", errors="replace") as f:
                text = f.read().splitlines()
        except OSError as e:
            faults.append(f"{shown}: cannot read: {e.strerror}")
            continue
        for lineno, line in enumerate(text, 1):
            m = INCLUDE_RE.match(line)
            if not m:
                continue
            includes += 1
            path = m.group(1)
            head = path.split("/")
            if head[0] in forbidden:
                faults.append(
                    f"{shown}:{lineno}: includes {path}: area {area} may not use {head[0]}"
                )
                continue
            if head[0] != area or len(head) < 3 or folder is None or in_tests:
                continue
            if allowed is None or folder not in allowed:
                continue  # reported once above, for the table or the folder
            other = head[1]
            if other != folder and other not in allowed[folder]:
                faults.append(
                    f"{shown}:{lineno}: includes {path}: layer {folder} may not use {other} "
                    f"(see {rel_readme})"
                )
    return len(files), includes


def main():
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Checks that includes go only downward.")
    parser.add_argument("areas", nargs="*", metavar="AREA", help=f"one of {', '.join(AREAS)}")
    parser.add_argument("--root", default=default_root, help="the repository root")
    args = parser.parse_args()
    areas = args.areas or list(AREAS)
    for area in areas:
        if area not in AREAS:
            parser.error(f"unknown area {area!r} (known: {', '.join(AREAS)})")

    faults = []
    files = includes = 0
    for area in areas:
        f, i = check_area(args.root, area, faults)
        files += f
        includes += i
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} fault(s) in {', '.join(areas)}")
        return 1
    print(f"layering: {', '.join(areas)} clean ({files} files, {includes} includes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
