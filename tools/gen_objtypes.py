#!/usr/bin/env python3
"""Turns plugin/framework/data/objtypes.txt into the framework's object type tables.

usage: gen_objtypes.py DATA OUTDIR

Writes OUTDIR/plugin/framework/objtypeids.h (the type id names), objtypes_tables.cpp (the parse,
superclass, sniffer and description tables) and objtypes_facts.inc (every fact of the data file,
for the tests). Files whose text did not change are left alone. The data file is checked as it
is read; any inconsistency stops the build with the line at fault.
"""

import os
import re
import sys

NUM_TYPES = 515
TYPE_NONE = 315
KINDS = {  # data-file kind -> (Kel kind code, name used for ordering the kind rows)
    "null": (0, "null"),
    "int": (1, "integer"),
    "fixed": (2, "fixed"),
    "bool": (3, "boolean"),
    "name": (4, "name"),
    "str": (5, "string"),
    "dict": (6, "dictionary"),
    "arr": (7, "array"),
    "stm": (8, "stream"),
}
KIND_CONST = {0: "KelNull", 1: "KelInteger", 2: "KelFixed", 3: "KelBoolean", 4: "KelName",
              5: "KelString", 6: "KelDict", 7: "KelArray", 8: "KelStream"}
FIXED_KINDS = ["null", "integer", "fixed", "boolean", "name", "string", "dict", "array", "stream"]


class DataError(Exception):
    pass


def fail(line, message):
    raise DataError("objtypes.txt:%d: %s" % (line, message))


def read_sections(path):
    """Answers {section: [(line number, text)]}, comments dropped, continuations joined."""
    sections = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.split("#", 1)[0].rstrip()
            if not text.strip():
                continue
            m = re.match(r"^\[(\w+)\]$", text)
            if m:
                current = sections.setdefault(m.group(1), [])
                continue
            if current is None:
                fail(number, "text before the first section")
            if text[0] in " \t":
                if not current:
                    fail(number, "continuation without a line to continue")
                prev_number, prev = current[-1]
                current[-1] = (prev_number, prev + " " + text.strip())
            else:
                current.append((number, text))
    return sections


def parse_pairs(text, line):
    pairs = []
    for item in text.split():
        key, sep, value = item.partition("=")
        if not key or (sep and not value):
            fail(line, "bad pair %r" % item)
        pairs.append((key, value if sep else None))
    return pairs


ROW_BASE = re.compile(
    r"^(?:any (?P<anykind>\w+) in (?P<anyparent>\d+)"
    r"|element \((?P<elkind>\w+)\) of (?P<elparent>\d+)"
    r"|(?P<key>\S+) \((?P<kind>\w+)\) in (?P<parent>\d+))(?P<rest>.*)$")
ROW_TOKEN = re.compile(r"\s*(keyed|share\{[^}]*\}|bonus\{[^}]*\}|\[[^\]]*\])")
ROW_SPLIT = re.compile(r", (?=any |element |\S+ \()")


def parse_row(text, type_id, line):
    m = ROW_BASE.match(text)
    if not m:
        fail(line, "bad row %r" % text)
    row = {"type": type_id, "line": line, "text": text, "keyed": False, "mode": 0,
           "bonus": None, "defining": None}
    if m.group("anykind"):
        row.update(form="any", kind=m.group("anykind"), parent=int(m.group("anyparent")),
                   key=None)
    elif m.group("elkind"):
        row.update(form="element", kind=m.group("elkind"), parent=int(m.group("elparent")),
                   key=None)
    else:
        row.update(form="key", kind=m.group("kind"), parent=int(m.group("parent")),
                   key=m.group("key"))
    if row["kind"] not in KINDS or row["kind"] == "null":
        fail(line, "unknown kind %r" % row["kind"])
    if not 0 <= row["parent"] < NUM_TYPES or 306 <= row["parent"] <= 317:
        fail(line, "parent %d cannot hold typed objects" % row["parent"])
    rest = m.group("rest")
    pos = 0
    while pos < len(rest):
        t = ROW_TOKEN.match(rest, pos)
        if not t:
            fail(line, "bad row modifiers %r" % rest[pos:])
        token = t.group(1)
        pos = t.end()
        if token == "keyed":
            row["keyed"] = True
        elif token.startswith("share{") or token.startswith("bonus{"):
            if row["bonus"] is not None:
                fail(line, "two bonus lists in %r" % text)
            row["bonus"] = parse_pairs(token[6:-1], line)
            row["mode"] = 1 if token.startswith("share") else 0
        else:
            if row["defining"] is not None:
                fail(line, "two defining lists in %r" % text)
            row["defining"] = parse_pairs(token[1:-1], line)
    if row["form"] == "any" and (row["keyed"] or row["bonus"] is not None
                                 or row["defining"] is not None):
        fail(line, "a kind default takes no candidate: %r" % text)
    if row["form"] == "element":
        if row["keyed"]:
            fail(line, "an element row has no key to give the type: %r" % text)
        if row["bonus"] is None and row["defining"] is None:
            row["defining"] = []  # always fits
    row["candidate"] = row["bonus"] is not None or row["defining"] is not None
    row["keytype"] = row["form"] == "key" and (row["keyed"] or not row["candidate"])
    if row["candidate"] and not row["bonus"] and row["defining"] is None:
        fail(line, "a candidate needs bonus or defining pairs: %r" % text)
    return row


def parse_named(text, line):
    rows = []
    for alt in text.split(" or "):
        m = re.match(r"^(?:Type (\S+))?(?: ?and )?(?:Subtype (\S+))?$", alt)
        if not m or not (m.group(1) or m.group(2)):
            fail(line, "bad name %r" % alt)
        rows.append((m.group(1), m.group(2)))
    return rows


def parse_types(entries):
    types = {}
    for line, text in entries:
        m = re.match(r"^(\d+) ([A-Za-z][A-Za-z0-9]*): (.*)$", text)
        if not m:
            fail(line, "bad type line")
        tid = int(m.group(1))
        if tid != len(types):
            fail(line, "type %d out of order (expected %d)" % (tid, len(types)))
        t = {"id": tid, "name": m.group(2), "line": line, "rows": [], "named": [],
             "superclass": None, "by": None, "special": False}
        for fact in m.group(3).split("; "):
            if fact.startswith("from "):
                t["rows"] += [parse_row(r, tid, line) for r in ROW_SPLIT.split(fact[5:])]
            elif fact.startswith("named "):
                t["named"] += parse_named(fact[6:], line)
            elif fact.startswith("subtype of "):
                mm = re.match(r"^subtype of (\d+)(?: by (.+))?$", fact)
                if not mm:
                    fail(line, "bad fact %r" % fact)
                t["superclass"] = int(mm.group(1))
                if mm.group(2):
                    t["by"] = parse_pairs(mm.group(2), line)
            elif fact in ("superclass only", "no row"):
                pass
            elif fact.startswith("kind "):
                if FIXED_KINDS.index(fact[5:]) + 306 != tid:
                    fail(line, "kind id mismatch")
                t["special"] = True
            elif fact == "special":
                t["special"] = True
            else:
                fail(line, "unknown fact %r" % fact)
        types[tid] = t
    if len(types) != NUM_TYPES:
        raise DataError("objtypes.txt: %d types, expected %d" % (len(types), NUM_TYPES))
    names = [t["name"] for t in types.values()]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        raise DataError("objtypes.txt: duplicate names %s" % sorted(dup))
    return types


def parse_sniffer(entries):
    rows = []
    for line, text in entries:
        parts = text.split()
        if len(parts) != 3 or not parts[2].isdigit():
            fail(line, "bad sniffer row")
        type_name = None if parts[0] == "-" else parts[0]
        sub_name = None if parts[1] == "-" else parts[1]
        rows.append((type_name, sub_name, int(parts[2]), line))
    return rows


def parse_superclasses(entries):
    pairs = []
    for line, text in entries:
        m = re.match(r"^(\d+): ([\d ]+)$", text)
        if not m:
            fail(line, "bad superclass line")
        for sub in m.group(2).split():
            pairs.append((int(sub), int(m.group(1)), line))
    return pairs


def parse_descriptions(entries):
    descs = []
    for line, text in entries:
        m = re.match(r"^(\d+) > (\d+): (.+)$", text)
        if not m:
            fail(line, "bad description")
        descs.append((int(m.group(1)), int(m.group(2)), parse_pairs(m.group(3), line), line))
    return descs


def check(types, sniffer, supers, descs):
    seen = {}
    for sub, sup, line in supers:
        if sub in seen:
            fail(line, "type %d has two superclasses" % sub)
        seen[sub] = sup
    for t in types.values():
        if t["superclass"] != seen.get(t["id"]):
            fail(t["line"], "type %d: superclass %s here, %s in [superclasses]"
                 % (t["id"], t["superclass"], seen.get(t["id"])))
    for sup, sub, pairs, line in descs:
        if seen.get(sub) != sup:
            fail(line, "description %d > %d without that superclass pair" % (sup, sub))
    by = {}
    for sup, sub, pairs, line in descs:
        by.setdefault(sub, pairs)
    for t in types.values():
        if t["by"] is not None and by.get(t["id"]) != t["by"]:
            fail(t["line"], "type %d: description differs from [descriptions]" % t["id"])
    named = {}
    for type_name, sub_name, tid, line in sniffer:
        named.setdefault(tid, set()).add((type_name, sub_name))
    for t in types.values():
        if set(t["named"]) != named.get(t["id"], set()):
            fail(t["line"], "type %d: names differ from [sniffer]" % t["id"])
    for sub, sup, line in supers:
        if sup >= NUM_TYPES or sub >= NUM_TYPES or sup == TYPE_NONE:
            fail(line, "superclass pair %d > %d out of range" % (sup, sub))
        chain, t = {sub}, sup
        while t in seen:
            if t in chain:
                fail(line, "superclass chain of %d runs in a circle" % sub)
            chain.add(t)
            t = seen[t]


def c_str(s):
    return "nullptr" if s is None else '"%s"' % s.replace("\\", "\\\\").replace('"', '\\"')


class Pairs:
    """Pools the pair lists: each distinct list is emitted once."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.lists = {}

    def ref(self, pairs):
        if pairs is None:
            return "nullptr"
        key = tuple(pairs)
        if key not in self.lists:
            self.lists[key] = "%s%d" % (self.prefix, len(self.lists))
        return self.lists[key]

    def emit(self, out):
        for pairs, name in self.lists.items():
            items = "".join("{%s, %s}, " % (c_str(k), c_str(v)) for k, v in pairs)
            out.append("const tagKeyValuePair %s[] = {%s{nullptr, nullptr}};" % (name, items))


def build_blocks(types, refining):
    """Groups the rows by parent, kind and key, in search order, checking for clashes."""
    def refine(tid):
        return 1 if tid in refining else 0

    blocks = {}
    for t in types.values():
        for row in t["rows"]:
            kinds = blocks.setdefault(row["parent"], {})
            kind = kinds.setdefault(row["kind"], {"default": None, "keys": {}})
            if row["form"] == "any":
                if kind["default"] not in (None, row["type"]):
                    fail(row["line"], "two defaults for %s in %d" % (row["kind"], row["parent"]))
                kind["default"] = row["type"]
                continue
            folded = None if row["key"] is None else row["key"].lower()
            entry = kind["keys"].setdefault(folded, {"key": row["key"], "type": None,
                                                     "candidates": []})
            if entry["key"] != row["key"]:
                fail(row["line"], "key %r also written %r" % (row["key"], entry["key"]))
            if row["keytype"]:
                if entry["type"] not in (None, row["type"]):
                    fail(row["line"], "key %s (%s) in %d gives both %d and %d"
                         % (row["key"], row["kind"], row["parent"], entry["type"], row["type"]))
                entry["type"] = row["type"]
            if row["candidate"]:
                entry["candidates"].append(row)
    result = {}
    for parent, kinds in blocks.items():
        krows = []
        for kind_name in sorted(kinds, key=lambda k: KINDS[k][1]):
            kind = kinds[kind_name]
            keys = sorted((k for k in kind["keys"] if k is not None))
            if None in kind["keys"]:
                keys.append(None)
            srows = []
            for k in keys:
                e = kind["keys"][k]
                cands = [(c["mode"], c["bonus"], c["defining"], c["type"], refine(c["type"]))
                         for c in e["candidates"]]
                ktype = TYPE_NONE if e["type"] is None else e["type"]
                flag = max([refine(ktype) if ktype != TYPE_NONE else 0] + [c[4] for c in cands])
                srows.append((e["key"], cands, ktype, flag))
            default = TYPE_NONE if kind["default"] is None else kind["default"]
            krows.append((KINDS[kind_name][0], srows, default,
                          refine(default) if default != TYPE_NONE else 0))
        result[parent] = krows
    return result


def generate(types, sniffer, supers, descs):
    refining = {sup for sup, _, _, _ in descs}
    blocks = build_blocks(types, refining)
    bonus = Pairs("kBonus")
    defining = Pairs("kDefining")
    desc_keys = []
    body = []
    for parent in sorted(blocks):
        krows = blocks[parent]
        for ki, (kind, srows, default, flag) in enumerate(krows):
            finals = []
            for si, (key, cands, ktype, kflag) in enumerate(srows):
                if not cands:
                    finals.append("kNoCandidates")  # a key row that types by its key alone
                    continue
                items = "".join("{%d, %s, %s, %d, %d}, " % (m, bonus.ref(b), defining.ref(d), t, r)
                                for m, b, d, t, r in cands)
                finals.append("kFinal%d_%d_%d" % (parent, ki, si))
                body.append("const tagFinalTypeLookup %s[] = {%s{0, nullptr, nullptr, "
                            "kPDFTypeNone, 0}};" % (finals[-1], items))
            items = "".join("{%s, %s, %d, %d}, " % (c_str(key), finals[si], t, f)
                            for si, (key, _, t, f) in enumerate(srows))
            body.append("const tagSrcKeyLookup kKeys%d_%d[] = {%s{nullptr, nullptr, kPDFTypeNone, "
                        "0}};" % (parent, ki, items))
        items = "".join("{%s, kKeys%d_%d, %d, %d}, " % (KIND_CONST[k], parent, ki, d, f)
                        for ki, (k, _, d, f) in enumerate(krows))
        body.append("const tagThisKelTypeLookup kKinds%d[] = {%s{0, nullptr, kPDFTypeNone, 0}};"
                    % (parent, items))
    for i, (sup, sub, pairs, _) in enumerate(descs):
        items = "".join("{%s, %s}, " % (c_str(k), c_str(v)) for k, v in pairs)
        desc_keys.append("const tagKeyValuePair pSubDescKeys%d[] = {%s};" % (i, items.rstrip(", ")))

    out = ["// Generated by tools/gen_objtypes.py from plugin/framework/data/objtypes.txt.",
           "// Do not edit.", '#include "plugin/framework/objtypetables.h"', "", "namespace {"]
    out.append("const tagFinalTypeLookup kNoCandidates[] = {{0, nullptr, nullptr, kPDFTypeNone, 0}};")
    bonus.emit(out)
    defining.emit(out)
    out += body
    out += desc_keys
    out.append("} // namespace")
    out.append("")
    prev = ["kKinds%d" % p if p in blocks else "nullptr" for p in range(NUM_TYPES)]
    out.append("const tagThisKelTypeLookup* const PrevPDFObjTypeLookup[%d] = {" % NUM_TYPES)
    out += ["    %s," % ", ".join(prev[i:i + 8]) for i in range(0, NUM_TYPES, 8)]
    out.append("};")
    out.append("const uint32_t iNumParseTableBlocks = %d;" % len(blocks))
    out.append("")
    out.append("const uint32_t SubclassData[] = {")
    out += ["    %d, %d," % (sub, sup) for sub, sup, _ in supers]
    out.append("};")
    out.append("const uint32_t iNumSubclassDataEntries = %d;" % (2 * len(supers)))
    out.append("")
    out.append("const _t_SnifferTableEntry SnifferData[] = {")
    out += ["    {%s, %s, %d}," % (c_str(a), c_str(b), t) for a, b, t, _ in sniffer]
    out.append("};")
    out.append("const uint32_t iNumSnifferDataEntries = %d;" % len(sniffer))
    out.append("")
    out.append("const _t_SubclassDescription pSubclassDescriptions[] = {")
    out += ["    {%d, pSubDescKeys%d, %d, %d}," % (sup, i, len(pairs), sub)
            for i, (sup, sub, pairs, _) in enumerate(descs)]
    out.append("};")
    out.append("const uint32_t iNumSubClassDescriptions = %d;" % len(descs))
    out.append("")
    out.append("const char* const kPDFObjTypeNames[%d] = {" % NUM_TYPES)
    out += ['    "%s",' % types[i]["name"] for i in range(NUM_TYPES)]
    out.append("};")
    tables = "\n".join(out) + "\n"

    ids = ["// Generated by tools/gen_objtypes.py from plugin/framework/data/objtypes.txt.",
           "// Do not edit.", "#ifndef PLUGIN_FRAMEWORK_OBJTYPEIDS_H",
           "#define PLUGIN_FRAMEWORK_OBJTYPEIDS_H", "", "#include <cstdint>", "",
           "enum PDFObjTypeId : uint32_t {"]
    ids += ["  kPDFType_%s = %d," % (types[i]["name"], i) for i in range(NUM_TYPES)]
    ids += ["};", "", "#endif"]
    ids_text = "\n".join(ids) + "\n"

    facts = ["// Generated by tools/gen_objtypes.py: every fact of objtypes.txt.",
             "// FACT_ROW(type, parent, kind, key or nullptr, is kind default, defining, bonus, "
             "line)", "// FACT_NAMED(type, Type name, Subtype name)",
             "// FACT_SUBTYPE(type, superclass, description pairs or nullptr)"]

    def pairs_text(pairs):
        return c_str(" ".join(k + ("=" + v if v else "") for k, v in pairs or []))

    for t in types.values():
        for row in t["rows"]:
            facts.append("FACT_ROW(%d, %d, %s, %s, %s, %s, %s, %d)" % (
                t["id"], row["parent"], KIND_CONST[KINDS[row["kind"]][0]], c_str(row["key"]),
                "true" if row["form"] == "any" else "false", pairs_text(row["defining"]),
                pairs_text(row["bonus"]), row["line"]))
        for a, b in t["named"]:
            facts.append("FACT_NAMED(%d, %s, %s)" % (t["id"], c_str(a), c_str(b)))
        if t["superclass"] is not None:
            facts.append("FACT_SUBTYPE(%d, %d, %s)" % (
                t["id"], t["superclass"], "nullptr" if t["by"] is None else pairs_text(t["by"])))
    facts_text = "\n".join(facts) + "\n"
    return ids_text, tables, facts_text


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        sections = read_sections(argv[1])
        for name in ("types", "sniffer", "superclasses", "descriptions"):
            if name not in sections:
                raise DataError("objtypes.txt: no [%s] section" % name)
        types = parse_types(sections["types"])
        sniffer = parse_sniffer(sections["sniffer"])
        supers = parse_superclasses(sections["superclasses"])
        descs = parse_descriptions(sections["descriptions"])
        check(types, sniffer, supers, descs)
        ids_text, tables, facts_text = generate(types, sniffer, supers, descs)
    except DataError as e:
        sys.stderr.write("gen_objtypes: %s\n" % e)
        return 1
    outdir = os.path.join(argv[2], "plugin", "framework")
    write_if_changed(os.path.join(outdir, "objtypeids.h"), ids_text)
    write_if_changed(os.path.join(outdir, "objtypes_tables.cpp"), tables)
    write_if_changed(os.path.join(outdir, "objtypes_facts.inc"), facts_text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
