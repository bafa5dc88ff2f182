#include "structure.h"

#include "host/core/error.h"

#include <algorithm>
#include <climits>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Whether o is the tree root: the catalog's root object (given), or a dictionary that says it
// is one.
bool isRootObject(QPDFObjectHandle root, QPDFObjectHandle o) {
  if (!o.isDictionary()) return false;
  if (hasNameValue(o, "/Type", "/StructTreeRoot")) return true;
  return !root.isNull() && same(root, o);
}

// Entry i of a /K value: an array's item, or the single value.
QPDFObjectHandle entryOf(QPDFObjectHandle k, std::size_t i) {
  return k.isArray() ? k.getArrayItem(static_cast<int>(i)) : k;
}
std::size_t entriesIn(QPDFObjectHandle k) {
  if (k.isArray()) return static_cast<std::size_t>(k.getArrayNItems());
  return k.isNull() ? 0 : 1;
}
QPDFObjectHandle kOf(QPDFObjectHandle element) {
  return element.isDictionary() ? element.getKey("/K") : QPDFObjectHandle::newNull();
}

// The parent tree by key, read once. Pruning follows the nodes' /Limits: a key is taken from
// a leaf only when it lies within the limits of every node on the way to it; of two equal keys
// the first in the tree's order is kept. Each node is read once, so a tree that loops or
// shares its nodes ends.
struct ParentTreeIndex {
  std::unordered_map<long long, QPDFObjectHandle> entries;
  // The dictionaries and arrays read (held, so that their addresses stay theirs): a change to
  // one of them drops the index.
  std::unordered_set<const void*> parts;
  std::vector<QPDFObjectHandle> held;
  uint64_t seen = 0; // the document's touches the index has looked at
  void keep(QPDFObjectHandle o) {
    if (parts.insert(o.getObjectPtr()).second) held.push_back(o);
  }
};

std::shared_ptr<ParentTreeIndex> buildParentTreeIndex(kel::Document& doc) {
  auto index = std::make_shared<ParentTreeIndex>();
  index->seen = doc.touches;
  QPDFObjectHandle catalog = doc.qpdf->getRoot();
  index->keep(catalog);
  QPDFObjectHandle root = catalog.getKey("/StructTreeRoot");
  if (!root.isDictionary()) return index;
  index->keep(root);
  struct Node {
    QPDFObjectHandle node;
    long long low, high;
  };
  std::vector<Node> todo{Node{root.getKey("/ParentTree"), LLONG_MIN, LLONG_MAX}};
  std::unordered_set<Identity, IdentityHash> seen;
  while (!todo.empty()) {
    Node at = std::move(todo.back());
    todo.pop_back();
    QPDFObjectHandle node = at.node;
    if (!node.isDictionary() || !seen.insert(identityOf(node)).second) continue;
    index->keep(node);
    QPDFObjectHandle limits = node.getKey("/Limits");
    if (limits.isArray()) {
      index->keep(limits);
      if (limits.getArrayNItems() == 2 && limits.getArrayItem(0).isInteger() &&
          limits.getArrayItem(1).isInteger()) {
        at.low = std::max(at.low, limits.getArrayItem(0).getIntValue());
        at.high = std::min(at.high, limits.getArrayItem(1).getIntValue());
      }
    }
    if (at.low > at.high) continue;
    QPDFObjectHandle nums = node.getKey("/Nums");
    if (nums.isArray()) {
      index->keep(nums);
      int n = nums.getArrayNItems();
      for (int i = 0; i + 1 < n; i += 2) {
        QPDFObjectHandle k = nums.getArrayItem(i);
        if (!k.isInteger()) continue;
        long long key = k.getIntValue();
        if (key >= at.low && key <= at.high) index->entries.emplace(key, nums.getArrayItem(i + 1));
      }
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) {
      index->keep(kids);
      for (int i = kids.getArrayNItems() - 1; i >= 0; --i)
        todo.push_back(Node{kids.getArrayItem(i), at.low, at.high});
    }
  }
  return index;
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

std::size_t kidCount(QPDFObjectHandle element) {
  return entriesIn(kOf(element));
}

QPDFObjectHandle kidAt(QPDFObjectHandle element, std::size_t i) {
  return entryOf(kOf(element), i);
}

namespace {

// A kid that classify calls a structure element, read without making anything.
bool isElementKid(QPDFObjectHandle& kid) {
  if (!kid.isDictionary()) return false;
  if (!kid.hasKey("/Type")) return true;
  QPDFObjectHandle t = kid.getKey("/Type");
  return !(t.isName() && (t.getName() == "/MCR" || t.getName() == "/OBJR"));
}

} // namespace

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
    // cycle; one met again after it was finished is shared, which is allowed, and not entered
    // again. Every element of a cycle has an element among its kids, so an element is put on
    // the path only when its first element kid is met; a kid without /K is not entered at
    // all. Each kid entry is read once, so the walk is as long as the tree.
    enum Colour { OnPath, Done };
    std::unordered_map<Identity, Colour, IdentityHash> colour;
    struct Frame {
      QPDFObjectHandle element;
      QPDFObjectHandle k;
      std::size_t count;
      std::size_t next;
      bool coloured;
    };
    auto enter = [](QPDFObjectHandle element) {
      QPDFObjectHandle k = element.getKey("/K");
      std::size_t count = entriesIn(k);
      return Frame{std::move(element), std::move(k), count, 0, false};
    };
    std::vector<Frame> path;
    path.push_back(enter(root));
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next == top.count) {
        colour[identityOf(top.element)] = Done;
        path.pop_back();
        continue;
      }
      QPDFObjectHandle kid = entryOf(top.k, top.next++);
      if (!isElementKid(kid) || !kid.hasKey("/K")) continue;
      if (!top.coloured) {
        colour[identityOf(top.element)] = OnPath;
        top.coloured = true;
      }
      auto it = colour.find(identityOf(kid));
      if (it != colour.end()) {
        if (it->second == OnPath) return false;
        continue;
      }
      path.push_back(enter(std::move(kid)));
    }
    return true;
  });
}

Parent parentOf(kel::Document& doc, QPDFObjectHandle element) {
  QPDFObjectHandle root = treeRoot(doc);
  return kel::guardQpdf(doc, [&] {
    Parent out;
    QPDFObjectHandle p = element.getKey("/P");
    if (!p.isDictionary()) return out;
    out.parent = p;
    out.isRoot = isRootObject(root, p);
    if (out.isRoot) return out;
    // Callers walk upward one call at a time, stopping at the root: refuse a chain that
    // would never get there. A repeat is found by Brent's method (a marker moved to the
    // walker at each power of two), in steps as many as the chain is long, without a set.
    Identity marker = identityOf(element);
    int power = 1, sinceMarker = 0;
    QPDFObjectHandle at = p;
    for (int steps = 0;; ++steps) {
      Identity here = identityOf(at);
      if (steps >= kMaxStructDepth || here == marker)
        throw HostError(LSErrStructTreeShape,
                        "a structure element whose /P chain loops or nests too deeply");
      if (++sinceMarker == power) {
        marker = here;
        power *= 2;
        sinceMarker = 0;
      }
      QPDFObjectHandle up = at.getKey("/P");
      if (!up.isDictionary() || isRootObject(root, up)) break;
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
  return kel::guardQpdf(doc, [&] {
    auto index = std::static_pointer_cast<ParentTreeIndex>(doc.parentTreeIndex);
    if (index && doc.changedSince(index->seen, [&](const void* changed) {
          return index->parts.count(changed) != 0;
        }))
      index.reset();
    if (!index) {
      doc.parentTreeIndex.reset();
      index = buildParentTreeIndex(doc);
      doc.parentTreeIndex = index;
    }
    auto it = index->entries.find(key);
    return it == index->entries.end() ? QPDFObjectHandle::newNull() : it->second;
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
