#!/usr/bin/env python3
"""Resource compiler: turns the readable sources in plugin/resources/ into the library's
embedded resources.

Writes four files into the output folder:
  resources_data.cpp  the exported data symbols (the bytes of each resource and one zero byte)
  resources_data.h    the byte size of each data symbol's resource
  messages.inc        the message keys in id order, as C string literals
  message_ids.h       the message ids, each named by its key (IDS_...), and their count

String dictionaries are written in the ZString Binary Format (docs/resources.md): keys are
stored without "$$$", values in UTF-16BE, entries grouped by bucket in ascending bucket order,
a key's bucket being FNV-1a over its bytes modulo 1021.
"""
import argparse
import os
import struct
import sys

BUCKETS = 1021
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "s": " ", "\\": "\\"}


def fail(where, why):
    sys.exit(f"{where}: {why}")


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text) or text[i + 1] not in ESCAPES:
                fail(where, "a backslash that starts no escape (use \\\\ for a backslash)")
            out.append(ESCAPES[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_entries(path):
    """KEY = text lines; # starts a comment line; blank lines are skipped."""
    entries = []
    seen = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            where = f"{path}:{number}"
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            key, sep, text = line.partition(" = ")
            if not sep or not key or " " in key:
                fail(where, "a line that is not KEY = text")
            if key in seen:
                fail(where, f"the key {key} is given twice")
            if not key.isascii():
                fail(where, "a key that is not ASCII")
            seen.add(key)
            entries.append((key, unescape(text, where)))
    return entries


def bucket_of(key):
    h = 2166136261
    for b in key.encode("ascii"):
        h ^= b
        h = (h * 16777619) & 0xFFFFFFFF
    return h % BUCKETS


def zstring(entries):
    groups = {}
    for key, value in entries:
        groups.setdefault(bucket_of(key), []).append((key, value))
    order = sorted(groups)
    strings = []
    cumulative = []
    for b in order:
        for key, value in groups[b]:
            strings.append(key.encode("ascii"))
            strings.append(value.encode("utf-16-be"))
        cumulative.append(len(strings))
    out = bytearray(b"ZString Binary Format")
    out += bytes([1, 5, 0])
    out += struct.pack(">I", len(order))
    out += b"".join(struct.pack(">I", c) for c in cumulative)
    out += b"".join(struct.pack(">I", len(s)) for s in strings)
    out += b"".join(struct.pack(">H", b) for b in order)
    out += b"".join(strings)
    return bytes(out)


def c_array(name, data):
    lines = [f'extern "C" __attribute__((visibility("default"), used)) const char {name}[{len(data) + 1}] = {{']
    body = data + b"\0"
    for i in range(0, len(body), 16):
        lines.append("  " + ", ".join(f"{b if b < 128 else b - 256}" for b in body[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--messages", required=True, help="numbered messages, in id order")
    ap.add_argument("--dialogs", required=True, help="dialog labels and button names")
    ap.add_argument("--panel-key", action="append", default=[],
                    help="a key that goes into the first dictionary instead of the second")
    ap.add_argument("--dictionaries", required=True,
                    help="SYMBOL1,SYMBOL2: data symbols of the two dictionaries")
    ap.add_argument("--layout", action="append", default=[], help="SYMBOL=path of a layout")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    messages = read_entries(args.messages)
    for key, _ in messages:
        if not key.startswith("IDS_"):
            fail(args.messages, f"the message key {key} does not begin with IDS_")
    dialogs = read_entries(args.dialogs)
    for key, _ in dialogs:
        if not key.startswith("/"):
            fail(args.dialogs, f"the label key {key} does not begin with /")
    keys = [k for k, _ in messages]
    for k, _ in dialogs:
        if k in keys:
            fail(args.dialogs, f"the key {k} is also a message key")
    for k in args.panel_key:
        if k not in keys:
            fail(args.messages, f"the panel key {k} is not a message key")

    everything = messages + dialogs
    first = [e for e in everything if e[0] in args.panel_key]
    second = [e for e in everything if e[0] not in args.panel_key]
    symbols = args.dictionaries.split(",")
    if len(symbols) != 2:
        fail("--dictionaries", "two data symbols are needed")
    resources = [(symbols[0], zstring(first)), (symbols[1], zstring(second))]
    for spec in args.layout:
        symbol, sep, path = spec.partition("=")
        if not sep:
            fail("--layout", f"{spec} is not SYMBOL=path")
        with open(path, "rb") as f:
            data = f.read()
        if b"\0" in data:
            fail(path, "a layout with a zero byte")
        resources.append((symbol, data))

    os.makedirs(args.out, exist_ok=True)
    cpp = ["// Generated by tools/rescomp.py from plugin/resources/. Do not edit.", ""]
    cpp += [c_array(name, data) for name, data in resources]
    write_if_changed(os.path.join(args.out, "resources_data.cpp"), "\n".join(cpp) + "\n")
    h = ["// Generated by tools/rescomp.py from plugin/resources/. Do not edit.",
         "#ifndef PLUGIN_RESOURCES_RESOURCES_DATA_H", "#define PLUGIN_RESOURCES_RESOURCES_DATA_H", ""]
    h += [f"#define SIZE{name} {len(data)}u" for name, data in resources]
    h += ["", f"#define MESSAGE_COUNT {len(messages)}", "", "#endif"]
    write_if_changed(os.path.join(args.out, "resources_data.h"), "\n".join(h) + "\n")
    inc = ["// Generated by tools/rescomp.py from plugin/resources/messages.txt. Do not edit."]
    inc += [f'"$$${k}",' for k in keys]
    write_if_changed(os.path.join(args.out, "messages.inc"), "\n".join(inc) + "\n")
    ids = ["// Generated by tools/rescomp.py from plugin/resources/messages.txt. Do not edit.",
           "#ifndef PLUGIN_RESOURCES_MESSAGE_IDS_H", "#define PLUGIN_RESOURCES_MESSAGE_IDS_H", "",
           "#include <cstdint>", "",
           "// The id of each message: its key in messages.txt, numbered in the file's order.",
           "enum MessageID : uint16_t {"]
    ids += [f"  {k} = {i}," for i, k in enumerate(keys)]
    ids += ["};", "", "// The number of messages: ids run from 0 to kNumZStrings - 1.",
            f"constexpr uint16_t kNumZStrings = {len(keys)};", "", "#endif"]
    write_if_changed(os.path.join(args.out, "message_ids.h"), "\n".join(ids) + "\n")


if __name__ == "__main__":
    main()
