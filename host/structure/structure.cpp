#include "structure.h"

#include "host/core/error.h"

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace host {
namespace structure {

namespace {

// Identity of an object for visited sets: indirect objects by number and generation, direct
// ones by qpdf's underlying object.
struct Identity {
  const void* direct = nullptr;
  int number = 0;
  int generation = 0;
  bool operator==(const Identity& o) const {
    return direct == o.direct && number == o.number && generation == o.generation;
  }
};
struct IdentityHash {
  size_t operator()(const Identity& i) const {
    return std::hash<const void*>()(i.direct) ^ (size_t(i.number) * 1000003u) ^
           size_t(i.generation);
  }
};

Identity identityOf(QPDFObjectHandle& o) {
  if (o.isIndirect()) return Identity{nullptr, o.getObjectID(), o.getGeneration()};
  return Identity{o.getObjectPtr(), 0, 0};
}

bool same(QPDFObjectHandle a, QPDFObjectHandle b) {
  if (a.isIndirect() || b.isIndirect())
    return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
  return a.isSameObjectAs(b);
}

bool hasNameValue(QPDFObjectHandle dict, const char* key, const char* value) {
  QPDFObjectHandle v = dict.getKey(key);
  return v.isName() && v.getName() == value;
}

bool isRootObject(kel::Document& doc, QPDFObjectHandle o) {
  if (!o.isDictionary()) return false;
  if (hasNameValue(o, "/Type", "/StructTreeRoot")) return true;
  QPDFObjectHandle root = treeRoot(doc);
  return !root.isNull() && same(root, o);
}

const char* const kStandardTypes[] = {
    // Grouping, block and inline types, lists, tables, illustrations and form fields.
    "Document",  "DocumentFragment",
    "Part",      "Art",
    "Sect",      "Div",
    "Aside",     "BlockQuote",
    "Caption",   "TOC",
    "TOCI",      "Index",
    "NonStruct", "Private",
    "Title",     "P",
    "H",         "H1",
    "H2",        "H3",
    "H4",        "H5",
    "H6",        "L",
    "LI",        "Lbl",
    "LBody",     "Table",
    "TR",        "TH",
    "TD",        "THead",
    "TBody",     "TFoot",
    "Span",      "Quote",
    "Note",      "FENote",
    "Reference", "BibEntry",
    "Code",      "Link",
    "Annot",     "Ruby",
    "RB",        "RT",
    "RP",        "Warichu",
    "WT",        "WP",
    "Figure",    "Formula",
    "Form",      "Sub",
    "Em",        "Strong",
    "Artifact"};

} // namespace

QPDFObjectHandle treeRoot(kel::Document& doc) {
  return kel::guardQpdf(doc, [&] {
    QPDFObjectHandle root = doc.qpdf->getRoot().getKey("/StructTreeRoot");
    return root.isDictionary() ? root : QPDFObjectHandle::newNull();
  });
}

std::vector<QPDFObjectHandle> kidsOf(QPDFObjectHandle element) {
  std::vector<QPDFObjectHandle> out;
  if (!element.isDictionary()) return out;
  QPDFObjectHandle k = element.getKey("/K");
  if (k.isArray()) {
    out = k.getArrayAsVector();
  } else if (!k.isNull()) {
    out.push_back(k);
  }
  return out;
}

Kid classify(QPDFObjectHandle element, QPDFObjectHandle kid) {
  Kid out;
  out.object = kid;
  QPDFObjectHandle elementPage =
      element.isDictionary() ? element.getKey("/Pg") : QPDFObjectHandle::newNull();
  out.page = elementPage;
  if (kid.isInteger()) {
    out.kind = KidKind::MarkedContent;
    long long v = kid.getIntValue();
    out.mcid = (v >= 0 && v <= INT32_MAX) ? int(v) : -1;
    return out;
  }
  if (!kid.isDictionary()) return Kid{};
  QPDFObjectHandle pg = kid.getKey("/Pg");
  if (hasNameValue(kid, "/Type", "/MCR")) {
    out.kind = KidKind::MarkedContent;
    QPDFObjectHandle m = kid.getKey("/MCID");
    if (m.isInteger() && m.getIntValue() >= 0 && m.getIntValue() <= INT32_MAX)
      out.mcid = int(m.getIntValue());
    if (pg.isDictionary()) out.page = pg;
    return out;
  }
  if (hasNameValue(kid, "/Type", "/OBJR")) {
    out.kind = KidKind::ObjectRef;
    out.object = kid.getKey("/Obj");
    if (pg.isDictionary()) out.page = pg;
    return out;
  }
  out.kind = KidKind::StructElem;
  out.page = pg.isDictionary() ? pg : QPDFObjectHandle::newNull();
  return out;
}

bool validTree(kel::Document& doc) {
  QPDFObjectHandle root = treeRoot(doc);
  if (root.isNull()) return false;
  return kel::guardQpdf(doc, [&] {
    // Depth-first with colours: an element met again while it is still on the path is a
    // cycle; one met again after it was finished is shared, which is allowed.
    enum Colour { OnPath, Done };
    std::unordered_map<Identity, Colour, IdentityHash> colour;
    struct Frame {
      QPDFObjectHandle element;
      std::vector<QPDFObjectHandle> kids;
      size_t next = 0;
    };
    std::vector<Frame> path;
    path.push_back(Frame{root, kidsOf(root), 0});
    colour[identityOf(root)] = OnPath;
    size_t nodes = 1;
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next == top.kids.size()) {
        colour[identityOf(top.element)] = Done;
        path.pop_back();
        continue;
      }
      QPDFObjectHandle kid = top.kids[top.next++];
      if (classify(top.element, kid).kind != KidKind::StructElem) continue;
      Identity id = identityOf(kid);
      auto it = colour.find(id);
      if (it != colour.end()) {
        if (it->second == OnPath) return false;
        continue;
      }
      if (++nodes > size_t(kMaxTreeNodes) || path.size() >= size_t(kMaxStructDepth)) return false;
      colour[id] = OnPath;
      std::vector<QPDFObjectHandle> kids = kidsOf(kid);
      path.push_back(Frame{kid, std::move(kids), 0});
    }
    return true;
  });
}

Parent parentOf(kel::Document& doc, QPDFObjectHandle element) {
  return kel::guardQpdf(doc, [&] {
    Parent out;
    QPDFObjectHandle p = element.getKey("/P");
    if (!p.isDictionary()) return out;
    out.parent = p;
    out.isRoot = isRootObject(doc, p);
    if (out.isRoot) return out;
    // Callers walk upward one call at a time, stopping at the root: refuse a chain that
    // would never get there.
    std::unordered_set<Identity, IdentityHash> seen;
    seen.insert(identityOf(element));
    QPDFObjectHandle at = p;
    for (int steps = 0;; ++steps) {
      if (steps >= kMaxStructDepth || !seen.insert(identityOf(at)).second)
        throw HostError(LSErrStructTreeShape,
                        "a structure element whose /P chain loops or nests too deeply");
      QPDFObjectHandle up = at.getKey("/P");
      if (!up.isDictionary() || isRootObject(doc, up)) break;
      at = up;
    }
    return out;
  });
}

bool isStandardType(const std::string& type) {
  for (const char* t : kStandardTypes)
    if (type == t) return true;
  return false;
}

std::string mapRole(QPDFObjectHandle roleMap, const std::string& type) {
  if (!roleMap.isDictionary()) return std::string();
  std::string at = type;
  std::string mapped;
  for (int step = 0; step < kMaxRoleMapChain; ++step) {
    QPDFObjectHandle v = roleMap.getKey("/" + at);
    if (!v.isName() || v.getName().size() < 2) break;
    mapped = v.getName().substr(1);
    if (isStandardType(mapped) || mapped == at) break;
    at = mapped;
  }
  return mapped;
}

QPDFObjectHandle parentTreeEntry(kel::Document& doc, long long key) {
  QPDFObjectHandle root = treeRoot(doc);
  if (root.isNull()) return QPDFObjectHandle::newNull();
  return kel::guardQpdf(doc, [&] {
    QPDFObjectHandle tree = root.getKey("/ParentTree");
    std::vector<QPDFObjectHandle> todo{tree};
    std::unordered_set<Identity, IdentityHash> seen;
    size_t nodes = 0;
    while (!todo.empty()) {
      QPDFObjectHandle node = todo.back();
      todo.pop_back();
      if (!node.isDictionary() || !seen.insert(identityOf(node)).second) continue;
      if (++nodes > size_t(kMaxTreeNodes)) break;
      QPDFObjectHandle limits = node.getKey("/Limits");
      if (limits.isArray() && limits.getArrayNItems() == 2 && limits.getArrayItem(0).isInteger() &&
          limits.getArrayItem(1).isInteger() &&
          (key < limits.getArrayItem(0).getIntValue() ||
           key > limits.getArrayItem(1).getIntValue()))
        continue;
      QPDFObjectHandle nums = node.getKey("/Nums");
      if (nums.isArray()) {
        int n = nums.getArrayNItems();
        for (int i = 0; i + 1 < n; i += 2) {
          QPDFObjectHandle k = nums.getArrayItem(i);
          if (k.isInteger() && k.getIntValue() == key) return nums.getArrayItem(i + 1);
        }
      }
      QPDFObjectHandle kids = node.getKey("/Kids");
      if (kids.isArray())
        for (int i = kids.getArrayNItems() - 1; i >= 0; --i)
          todo.push_back(kids.getArrayItem(i));
    }
    return QPDFObjectHandle::newNull();
  });
}

QPDFObjectHandle ownerOfMarkedContent(kel::Document& doc, QPDFObjectHandle page, int mcid) {
  if (!page.isDictionary() || mcid < 0) return QPDFObjectHandle::newNull();
  QPDFObjectHandle key = page.getKey("/StructParents");
  if (!key.isInteger()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle entry = parentTreeEntry(doc, key.getIntValue());
  if (!entry.isArray() || mcid >= entry.getArrayNItems()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle element = entry.getArrayItem(mcid);
  return element.isDictionary() ? element : QPDFObjectHandle::newNull();
}

QPDFObjectHandle ownerOfAnnotation(kel::Document& doc, QPDFObjectHandle annot) {
  if (!annot.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle key = annot.getKey("/StructParent");
  if (!key.isInteger()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle element = parentTreeEntry(doc, key.getIntValue());
  return element.isDictionary() ? element : QPDFObjectHandle::newNull();
}

} // namespace structure
} // namespace host
