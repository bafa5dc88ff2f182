#!/usr/bin/env python3
"""Turns Space Audit's data file into C++: its key lists, the per-type table, the link table
and the agent record's type order.

    gen_spaceaudit.py DATA_FILE OUTPUT_FOLDER

writes OUTPUT_FOLDER/plugin/agents/spaceaudit/SpaceAuditAtomLists.{h,cpp}. The data file's
own counts and references are checked; any fault stops the build with the line it is on.
"""
import os
import re
import sys

BEHAVIOURS = {
    0: "kAuditInclude",
    2: "kAuditReferenceOnly",
    3: "kAuditGeneric",
    4: "kAuditEachChild",
    5: "kAuditContainer",
    6: "kAuditChildrenOrContainer",
}
NUM_TYPES = 515
RESULT_ROWS = set(range(20)) - {18}


class DataError(Exception):
    pass


def expand_key(key, where):
    m = re.fullmatch(r"(.*)\{(\d+)\.\.(\d+)\}", key)
    if not m:
        return [key]
    lo, hi = int(m.group(2)), int(m.group(3))
    if lo > hi:
        raise DataError(f"{where}: empty range in {key}")
    return [m.group(1) + str(i) for i in range(lo, hi + 1)]


def parse(path):
    lists = []  # (name, declared count, entries, line)
    types = []  # (type, row, list, line)
    record = []
    section = None
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = f"{path}:{number}"
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            if line.startswith("["):
                section = line.strip()
                if section not in ("[lists]", "[types]", "[record]"):
                    raise DataError(f"{where}: unknown section {section}")
                current = None
                continue
            if section == "[lists]":
                if not line.startswith(" "):
                    m = re.fullmatch(r"(s_g\w+) \((\d+)\)", line)
                    if not m:
                        raise DataError(f"{where}: expected 'NAME (COUNT)'")
                    current = (m.group(1), int(m.group(2)), [], where)
                    lists.append(current)
                    continue
                if current is None:
                    raise DataError(f"{where}: an entry outside a list")
                words = line.split()
                if words[0] == "include" and len(words) == 2:
                    current[2].append(("", 0, words[1], False, where))
                    continue
                m = re.fullmatch(r'(\S+) (\d)(?: -> (s_g\w+))?( linked)?', line.strip())
                if not m:
                    raise DataError(f"{where}: expected 'KEY BEHAVIOUR [-> LIST] [linked]'")
                key, behaviour, sub, linked = m.groups()
                behaviour = int(behaviour)
                if behaviour not in BEHAVIOURS or behaviour == 0:
                    raise DataError(f"{where}: behaviour {behaviour} is not one of 2-6")
                if linked and not sub:
                    raise DataError(f"{where}: a linked entry needs its sub-list")
                if key == '""':
                    key = ""
                for k in expand_key(key, where):
                    current[2].append((k, behaviour, sub, bool(linked), where))
            elif section == "[types]":
                m = re.fullmatch(r"(\d+) (\d+) (s_g\w+)", line.strip())
                if not m:
                    raise DataError(f"{where}: expected 'TYPE ROW LIST'")
                types.append((int(m.group(1)), int(m.group(2)), m.group(3), where))
            elif section == "[record]":
                for w in line.split():
                    if not w.isdigit():
                        raise DataError(f"{where}: '{w}' is not a type id")
                    record.append(int(w))
            else:
                raise DataError(f"{where}: text before the first section")
    return lists, types, record


def check(lists, types, record):
    defined = {}
    for index, (name, count, entries, where) in enumerate(lists):
        if name in defined:
            raise DataError(f"{where}: {name} is defined twice")
        if count != len(entries):
            raise DataError(f"{where}: {name} declares {count} entries and has {len(entries)}")
        defined[name] = index
    for index, (name, _, entries, _) in enumerate(lists):
        for key, behaviour, sub, linked, where in entries:
            if sub is None:
                continue
            if sub not in defined:
                raise DataError(f"{where}: {sub} is not defined")
            if not linked and defined[sub] > index:
                raise DataError(f"{where}: {sub} is defined below its use; mark it linked")
    seen = set()
    for t, row, lst, where in types:
        if not 0 <= t < NUM_TYPES:
            raise DataError(f"{where}: type {t} is not an id 0..{NUM_TYPES - 1}")
        if t in seen:
            raise DataError(f"{where}: type {t} is listed twice")
        seen.add(t)
        if row not in RESULT_ROWS:
            raise DataError(f"{where}: row {row} is not a result row for objects")
        if lst not in defined:
            raise DataError(f"{where}: {lst} is not defined")
    if len(record) != len(set(record)) or set(record) != seen:
        raise DataError("[record] must hold each type of [types] once")


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write(lists, types, record, out_dir, data_name):
    out = os.path.join(out_dir, "plugin", "agents", "spaceaudit")
    os.makedirs(out, exist_ok=True)
    counts = {name: len(entries) for name, _, entries, _ in lists}
    banner = f"// Generated by tools/gen_spaceaudit.py from {data_name}: do not edit.\n"
    links = [
        (name, key, sub)
        for name, _, entries, _ in lists
        for key, _, sub, linked, _ in entries
        if linked
    ]

    h = [banner, "#ifndef SPACEAUDIT_ATOMLISTS_GENERATED_H\n",
         "#define SPACEAUDIT_ATOMLISTS_GENERATED_H\n\n",
         '#include "plugin/agents/spaceaudit/SpaceAuditAtoms.h"\n\n']
    for name, _, _, _ in lists:
        h.append(f"extern _t_SpaceAuditAtomData {name}[{counts[name]}];\n")
    h.append(f"\nconst uint32_t iNumAtomsInList = {len(types)};\n")
    h.append("extern const _t_SpaceAuditTypeAtoms pSpaceAuditAtomsList[iNumAtomsInList];\n")
    h.append("// The result row of each type, in the order of pSpaceAuditAtomsList.\n")
    h.append("extern const uint32_t pSpaceAuditRowsList[iNumAtomsInList];\n")
    h.append(f"const uint32_t iNumAtomListsToInit = {len(links)};\n")
    h.append("extern const _t_SpaceAuditAtomListInit "
             "pSpaceAuditAtomListInits[iNumAtomListsToInit];\n")
    h.append(f"const uint32_t iNumSpaceAuditAgentObjects = {len(record)};\n")
    h.append("extern const tagPDFObjType pSpaceAuditAgentObjects[iNumSpaceAuditAgentObjects];\n")
    h.append("\n#endif\n")

    c = [banner, '#include "plugin/agents/spaceaudit/SpaceAuditAtomLists.h"\n\n']
    for name, _, entries, _ in lists:
        c.append(f"_t_SpaceAuditAtomData {name}[{counts[name]}] = {{\n")
        for key, behaviour, sub, linked, _ in entries:
            if sub is None or linked:
                c.append(f"    {{{c_string(key)}, {BEHAVIOURS[behaviour]}, 0, nullptr}},\n")
            else:
                c.append(f"    {{{c_string(key)}, {BEHAVIOURS[behaviour]}, {counts[sub]}, {sub}}},\n")
        c.append("};\n")
    c.append("\nconst _t_SpaceAuditTypeAtoms pSpaceAuditAtomsList[iNumAtomsInList] = {\n")
    for t, _, lst, _ in types:
        c.append(f"    {{{t}, {counts[lst]}, {lst}}},\n")
    c.append("};\n\nconst uint32_t pSpaceAuditRowsList[iNumAtomsInList] = {\n")
    c.append(wrap([str(row) for _, row, _, _ in types]))
    c.append("};\n\nconst _t_SpaceAuditAtomListInit pSpaceAuditAtomListInits[iNumAtomListsToInit] = {\n")
    for name, key, sub in links:
        c.append(f"    {{{name}, {counts[name]}, {c_string(key)}, {counts[sub]}, {sub}}},\n")
    c.append("};\n\nconst tagPDFObjType pSpaceAuditAgentObjects[iNumSpaceAuditAgentObjects] = {\n")
    c.append(wrap([str(t) for t in record]))
    c.append("};\n")

    write_if_changed(os.path.join(out, "SpaceAuditAtomLists.h"), "".join(h))
    write_if_changed(os.path.join(out, "SpaceAuditAtomLists.cpp"), "".join(c))


def wrap(items):
    lines, line = [], "   "
    for item in items:
        if len(line) + len(item) + 2 > 99:
            lines.append(line + "\n")
            line = "   "
        line += " " + item + ","
    lines.append(line + "\n")
    return "".join(lines)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        lists, types, record = parse(argv[1])
        check(lists, types, record)
    except (DataError, OSError) as e:
        print(f"gen_spaceaudit: {e}", file=sys.stderr)
        return 1
    write(lists, types, record, argv[2], "plugin/agents/spaceaudit/data/spaceaudit.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
