#!/usr/bin/env python3
"""Turns resource files into the C table of the resource-access library.

Each file becomes one resource named after the file: type "PNGI" for a name ending in ".png",
"BNDL" for one ending in ".bundle" (either case); its id is the GLib string hash of the name
(g_str_hash: h = h * 33 + c from 5381, over the bytes as signed chars, in 32 bits).
"""
import argparse
import os
import sys


def str_hash(name: bytes) -> int:
    h = 5381
    for b in name:
        c = b - 256 if b >= 128 else b
        h = (h * 33 + c) & 0xFFFFFFFF
    return h


def type_of(name: str) -> str:
    low = name.lower()
    if low.endswith(".png"):
        return "PNGI"
    if low.endswith(".bundle"):
        return "BNDL"
    sys.exit(f"qrvcomp: {name}: neither a .png nor a .bundle file")


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    seen = {}
    lines = ["/* Written by tools/qrvcomp.py; do not edit. */", '#include "resaccess_table.h"', ""]
    records = []
    for i, path in enumerate(sorted(args.files, key=os.path.basename)):
        name = os.path.basename(path)
        rtype = type_of(name)
        rid = str_hash(name.encode("utf-8"))
        if (rtype, rid) in seen:
            sys.exit(f"qrvcomp: {name} and {seen[(rtype, rid)]} have the same id")
        seen[(rtype, rid)] = name
        data = open(path, "rb").read()
        body = ",".join(str(b) for b in data) or "0"
        lines.append(f"static const unsigned char kData{i}[] = {{{body}}};")
        records.append(f'  {{{rid}u, "{rtype}", "{name}", {len(data)}u, kData{i}}},')
    lines.append("")
    lines.append("const QrvResource kQrvResources[] = {")
    lines.extend(records)
    lines.append("};")
    lines.append(f"const unsigned kQrvResourceCount = {len(records)};")
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
