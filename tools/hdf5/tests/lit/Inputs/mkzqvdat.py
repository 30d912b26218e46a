#!/usr/bin/env python3
"""Writes a .zqvdat stream to standard output.
   mkzqvdat.py TYPE DIMS VALUES...   e.g.  mkzqvdat.py double 2x3 1 4 2 5 3 6
DIMS is "AxBx..." (a single number for one dimension); VALUES in column-major
order. TYPE is a type name or a numeric code (then VALUES are raw doubles)."""
import struct
import sys

TYPES = {
    "single": (0x0400, "f"), "double": (0x0800, "d"),
    "int8": (0x0101, "b"), "uint8": (0x0141, "B"),
    "int16": (0x0201, "h"), "uint16": (0x0241, "H"),
    "int32": (0x0401, "i"), "uint32": (0x0441, "I"),
    "int64": (0x0801, "q"), "uint64": (0x0841, "Q"),
    "char": (0x0103, "b"), "logical": (0x0102, "b"),
}

name, dims = sys.argv[1], [int(d) for d in sys.argv[2].split("x")]
values = sys.argv[3:]
if name in TYPES:
    code, fmt = TYPES[name]
else:
    code, fmt = int(name, 0), "d"
out = sys.stdout.buffer
out.write(b"ZQV0")
out.write(struct.pack(">II", code, len(dims)))
out.write(struct.pack(">16I", *(dims + [0] * (16 - len(dims)))))
conv = float if fmt in "fd" else int
for v in values:
    out.write(struct.pack("<" + fmt, conv(v)))
