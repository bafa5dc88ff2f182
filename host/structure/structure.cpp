#include "structure.h"

#include "host/core/error.h"
#include "host/kel/objects.h"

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

bool same(QPDFObjectHandle& a, QPDFObjectHandle& b) {
  if (a.isIndirect() || b.isIndirect())
    return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
  return a.isSameObjectAs(b);
}

bool hasNameValue(QPDFObjectHandle& dict, const std::string& key, const char* value) {
  QPDFObjectHandle v = dict.getKey(key);
  return v.isName() && v.getName() == value;
}

// The keys read here, made once.
const std::string kKeyType = "/Type";
const std::string kKeyP = "/P";
const std::string kKeyK = "/K";
const std::string kKeyPg = "/Pg";
const std::string kKeyMCID = "/MCID";
const std::string kKeyObj = "/Obj";

// What the document's reads of its tree keep, valid while the document's count of changes is
// the one they were read at: the root and whether the tree is valid, the facts of its
// elements by object number (an entry of an older epoch holds nothing, so that all are dropped
// in one step), and the last role map asked.
struct StructureFacts : detail::FactsTable {
  // The facts of the whole tree, dropped together.
  struct Tree {
    bool rootKnown = false;
    QPDFObjectHandle root;
    KelObj rootHandle{0, 0}; // root's handle once asked, when it is not a direct object
    bool rootHandleKnown = false;
    int valid = -1; // validTree's answer, -1 before it was asked
    // The role map of the root `roleMapOf` (its handle's bits), and the mappings read from the
    // map `mappingsOf`.
    KelObj roleMapOf{0, 0};
    bool roleMapKnown = false;
    QPDFObjectHandle roleMap; // uninitialised when the root has none
    KelObj mappingsOf{0, 0};
    std::unordered_map<LSAtom, LSAtom> mappings;
  } tree;
  // The /K of recently asked elements, by object number: an entry of another epoch holds
  // nothing.
  struct KidsEntry {
    uint32_t epoch = 0;
    uint32_t number = 0;
    uint32_t generation = 0;
    QPDFObjectHandle k;
  };
  static constexpr std::size_t kKidsEntries = 64;
  KidsEntry kids[kKidsEntries];
};

StructureFacts& documentFacts(kel::Document& doc) {
  auto* f = static_cast<StructureFacts*>(doc.structureFacts.get());
  if (!f) {
    auto made = std::make_shared<StructureFacts>();
    made->touches = doc.touches;
    f = made.get();
    doc.structureFacts = std::move(made);
  } else if (f->touches != doc.touches) {
    f->touches = doc.touches;
    f->tree = StructureFacts::Tree{};
    if (++f->epoch == 0) {
      f->elements.clear();
      for (StructureFacts::KidsEntry& e : f->kids)
        e = StructureFacts::KidsEntry{};
      f->epoch = 1;
    }
  }
  return *f;
}

} // namespace

// The entry of object (number, generation) of doc; null past the numbers the document keeps.
ElementFacts* detail::factsEntry(kel::Document& doc, uint32_t number, uint32_t generation) {
  if (number == 0 || number >= doc.indirectLimit || generation > 0xFFFF) return nullptr;
  StructureFacts& f = documentFacts(doc);
  if (number >= f.elements.size()) {
    // Reserved first: resize alone may double the capacity past the bound.
    const std::size_t size = std::min<std::size_t>(
        doc.indirectLimit, std::max<std::size_t>(number + 1, f.elements.size() * 2));
    f.elements.reserve(size);
    f.elements.resize(size);
  }
  ElementFacts& e = f.elements[number];
  if (e.epoch != f.epoch || e.generation != generation) {
    e = ElementFacts{};
    e.epoch = f.epoch;
    e.generation = static_cast<uint16_t>(generation);
  }
  return &e;
}

namespace {

using detail::factsEntry;

ElementFacts* factsEntry(kel::Document& doc, QPDFObjectHandle& o) {
  if (!o.isIndirect()) return nullptr;
  QPDFObjGen og = o.getObjGen();
  if (og.getObj() <= 0 || og.getGen() < 0) return nullptr;
  return factsEntry(doc, static_cast<uint32_t>(og.getObj()), static_cast<uint32_t>(og.getGen()));
}

// Whether o is the tree root: the catalog's root object (given), or a dictionary that says it
// is one. That an element's /Type says nothing of the kind is kept in its facts.
bool isRootObject(kel::Document& doc, QPDFObjectHandle& root, QPDFObjectHandle& o) {
  if (!o.isDictionary()) return false;
  if (!root.isNull() && same(root, o)) return true;
  if (ElementFacts* e = factsEntry(doc, o))
    if (e->known & kNotRootType) return false;
  const bool says = hasNameValue(o, kKeyType, "/StructTreeRoot");
  if (!says)
    if (ElementFacts* e = factsEntry(doc, o)) e->known |= kNotRootType;
  return says;
}

// Heights above kMaxStructDepth are all one.
constexpr uint16_t kTooHigh = kMaxStructDepth + 1;

// The height of x, an element that is not the root: how many elements lead from x up to the
// last one before the root or before an element without parent, x included; kTooHigh when
// there are more than kMaxStructDepth or the chain loops. `from` is the element whose /P is x:
// the chain coming back to it is a loop. A repeat is found by Brent's method (a marker moved to
// the walker at each power of two), in steps as many as the chain is long, without a set. The
// heights learnt on the way are kept in the facts of the indirect elements, so that each
// element's chain is walked once.
uint16_t heightOf(kel::Document& doc, QPDFObjectHandle& root, QPDFObjectHandle x, Identity from) {
  struct Step {
    int at; // the element's place on the chain from x
    QPDFObjGen og;
  };
  std::vector<Step> walked;
  Identity marker = from;
  int power = 1, sinceMarker = 0;
  // How the walk ended: at the last element, at one whose height is known (total counts it
  // in), out of steps (x is too high; of the others nothing is known), or in a loop.
  enum { kTop, kKnown, kOutOfSteps, kLoop } end = kOutOfSteps;
  int total = 0;
  QPDFObjectHandle at = std::move(x);
  for (int steps = 0;; ++steps) {
    ElementFacts* e = factsEntry(doc, at);
    if (e && (e->known & kKnowHeight)) {
      end = kKnown;
      total = steps + e->height;
      break;
    }
    Identity here = identityOf(at);
    if (steps >= kMaxStructDepth) break;
    if (here == marker) {
      end = kLoop;
      break;
    }
    if (e) walked.push_back(Step{steps, at.getObjGen()});
    if (++sinceMarker == power) {
      marker = here;
      power *= 2;
      sinceMarker = 0;
    }
    QPDFObjectHandle up = at.getKey(kKeyP);
    if (!up.isDictionary() || isRootObject(doc, root, up)) {
      end = kTop;
      total = steps + 1;
      break;
    }
    at = std::move(up);
  }
  for (const Step& s : walked) {
    if (end == kOutOfSteps && s.at > 0) break;
    const int h =
        (end == kLoop || end == kOutOfSteps) ? kTooHigh : std::min(total - s.at, +kTooHigh);
    if (ElementFacts* e = factsEntry(doc, static_cast<uint32_t>(s.og.getObj()),
                                     static_cast<uint32_t>(s.og.getGen()))) {
      e->height = static_cast<uint16_t>(h);
      e->known |= kKnowHeight;
    }
  }
  if (end == kLoop || end == kOutOfSteps) return kTooHigh;
  return static_cast<uint16_t>(std::min(total, +kTooHigh));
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
  StructureFacts::Tree& f = documentFacts(doc).tree;
  if (f.rootKnown) return f.root;
  QPDFObjectHandle root = kel::guardQpdf(doc, [&] {
    QPDFObjectHandle root = doc.qpdf->getRoot().getKey("/StructTreeRoot");
    return root.isDictionary() ? root : QPDFObjectHandle::newNull();
  });
  f.root = root;
  f.rootKnown = true;
  return root;
}

KelObj treeRootHandle(kel::Document& doc) {
  StructureFacts::Tree& f = documentFacts(doc).tree;
  if (f.rootHandleKnown) return f.rootHandle;
  QPDFObjectHandle root = treeRoot(doc);
  KelObj handle = root.isNull() ? kel::nullObj() : kel::wrap(doc, root);
  // A direct root's handle may be taken back: it is wrapped again each time.
  if (kel::tagOf(handle) != kel::Tag::Direct) {
    f.rootHandle = handle;
    f.rootHandleKnown = true;
  }
  return handle;
}

const QPDFObjectHandle* rememberedRoleMap(kel::Document& doc, KelObj root) {
  StructureFacts::Tree& f = documentFacts(doc).tree;
  if (!f.roleMapKnown || !kel::sameBits(f.roleMapOf, root)) return nullptr;
  return &f.roleMap;
}

void rememberRoleMap(kel::Document& doc, KelObj root, QPDFObjectHandle map) {
  StructureFacts::Tree& f = documentFacts(doc).tree;
  f.roleMapOf = root;
  f.roleMap = std::move(map);
  f.roleMapKnown = true;
}

const LSAtom* rememberedMapping(kel::Document& doc, KelObj roleMap, LSAtom type) {
  StructureFacts::Tree& f = documentFacts(doc).tree;
  if (!kel::sameBits(f.mappingsOf, roleMap)) return nullptr;
  auto it = f.mappings.find(type);
  return it == f.mappings.end() ? nullptr : &it->second;
}

void rememberMapping(kel::Document& doc, KelObj roleMap, LSAtom type, LSAtom mapped) {
  StructureFacts::Tree& f = documentFacts(doc).tree;
  if (!kel::sameBits(f.mappingsOf, roleMap)) {
    f.mappings.clear();
    f.mappingsOf = roleMap;
  }
  f.mappings[type] = mapped;
}

QPDFObjectHandle valueOf(QPDFObjectHandle& dict, const std::string& key) {
  if (dict.hasKey(key)) return dict.getKey(key);
  static const QPDFObjectHandle null = QPDFObjectHandle::newNull();
  return null;
}

std::size_t kidCount(QPDFObjectHandle element) {
  return entriesIn(kOf(element));
}

namespace {

// A kid that classify calls a structure element, read without making anything; its /Type in
// *type.
bool isElementKid(QPDFObjectHandle& kid, QPDFObjectHandle* type) {
  if (!kid.isDictionary()) return false;
  *type = kid.getKey(kKeyType);
  return !(type->isName() && (type->getName() == "/MCR" || type->getName() == "/OBJR"));
}

} // namespace

Kid classify(QPDFObjectHandle element, QPDFObjectHandle kid) {
  Kid out;
  out.object = kid;
  // The element's page, which every kind but an element's takes when it has none of its own.
  auto elementPage = [&] {
    return element.isDictionary() ? valueOf(element, kKeyPg) : QPDFObjectHandle::newNull();
  };
  if (kid.isInteger()) {
    out.kind = KidKind::MarkedContent;
    long long v = kid.getIntValue();
    out.mcid = (v >= 0 && v <= INT32_MAX) ? int(v) : -1;
    out.page = elementPage();
    return out;
  }
  if (!kid.isDictionary()) return Kid{};
  QPDFObjectHandle pg = valueOf(kid, kKeyPg);
  QPDFObjectHandle type = kid.getKey(kKeyType);
  const bool named = type.isName();
  if (named && type.getName() == "/MCR") {
    out.kind = KidKind::MarkedContent;
    QPDFObjectHandle m = kid.getKey(kKeyMCID);
    if (m.isInteger() && m.getIntValue() >= 0 && m.getIntValue() <= INT32_MAX)
      out.mcid = int(m.getIntValue());
    out.page = pg.isDictionary() ? pg : elementPage();
    return out;
  }
  if (named && type.getName() == "/OBJR") {
    out.kind = KidKind::ObjectRef;
    out.object = kid.getKey(kKeyObj);
    out.page = pg.isDictionary() ? pg : elementPage();
    return out;
  }
  out.kind = KidKind::StructElem;
  out.page = pg.isDictionary() ? pg : QPDFObjectHandle::newNull();
  return out;
}

bool kidEntryOf(kel::Document& doc, KelObj handle, QPDFObjectHandle& element, std::size_t i,
                std::size_t* count, QPDFObjectHandle* kid) {
  QPDFObjectHandle k;
  if (kel::tagOf(handle) != kel::Tag::Indirect) {
    k = kOf(element);
  } else {
    StructureFacts& f = documentFacts(doc);
    StructureFacts::KidsEntry& e = f.kids[handle.b % StructureFacts::kKidsEntries];
    const uint32_t generation = handle.a & 0xFFFF;
    if (e.epoch != f.epoch || e.number != handle.b || e.generation != generation) {
      e.k = kOf(element);
      e.epoch = f.epoch;
      e.number = handle.b;
      e.generation = generation;
    }
    k = e.k;
  }
  *count = entriesIn(k);
  if (i >= *count) return false;
  *kid = entryOf(k, i);
  return true;
}

bool validTree(kel::Document& doc) {
  QPDFObjectHandle root = treeRoot(doc);
  if (root.isNull()) return false;
  if (documentFacts(doc).tree.valid >= 0) return documentFacts(doc).tree.valid == 1;
  bool valid = kel::guardQpdf(doc, [&] {
    // Depth-first with colours: an element met again while it is still on the path is a
    // cycle; one met again after it was finished is shared, which is allowed, and not entered
    // again. Every element of a cycle has an element among its kids, so an element is put on
    // the path only when its first element kid is met; a kid without /K is not entered at
    // all. Each kid entry is read once, so the walk is as long as the tree.
    enum Colour : uint8_t { White, OnPath, Done };
    // Indirect elements by number (within the numbers the document keeps), the others by
    // identity.
    std::vector<uint8_t> byNumber;
    std::unordered_map<Identity, uint8_t, IdentityHash> others;
    auto colourOf = [&](QPDFObjectHandle& o) -> uint8_t& {
      if (o.isIndirect()) {
        QPDFObjGen og = o.getObjGen();
        uint32_t n = static_cast<uint32_t>(og.getObj());
        if (og.getObj() > 0 && og.getGen() == 0 && n < doc.indirectLimit) {
          if (n >= byNumber.size())
            byNumber.resize(std::min<std::size_t>(
                doc.indirectLimit, std::max<std::size_t>(n + 1, byNumber.size() * 2)));
          return byNumber[n];
        }
      }
      return others[identityOf(o)];
    };
    struct Frame {
      QPDFObjectHandle element;
      QPDFObjectHandle k;
      std::size_t count;
      std::size_t next;
      bool coloured;
    };
    std::vector<Frame> path;
    {
      QPDFObjectHandle k = root.getKey(kKeyK);
      std::size_t count = entriesIn(k);
      path.push_back(Frame{root, std::move(k), count, 0, false});
    }
    QPDFObjectHandle type;
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next == top.count) {
        colourOf(top.element) = Done;
        path.pop_back();
        continue;
      }
      QPDFObjectHandle kid = entryOf(top.k, top.next++);
      if (!isElementKid(kid, &type)) continue;
      QPDFObjectHandle k = kid.getKey(kKeyK);
      // What the walk read of an element is kept for the readers of its kids.
      std::size_t count = entriesIn(k);
      if (ElementFacts* f = factsEntry(doc, kid)) {
        f->kids = static_cast<int32_t>(std::min<std::size_t>(count, INT32_MAX));
        f->known |= kStructElemKid | kKnowKids;
        if (k.isInteger()) {
          const long long v = k.getIntValue();
          if (v >= INT32_MIN && v <= INT32_MAX) {
            f->onlyKid = static_cast<int32_t>(v);
            f->known |= kKidInteger;
          }
        }
      }
      if (k.isNull()) continue;
      if (!top.coloured) {
        colourOf(top.element) = OnPath;
        top.coloured = true;
      }
      uint8_t c = colourOf(kid);
      if (c == OnPath) return false;
      if (c == Done) continue;
      path.push_back(Frame{std::move(kid), std::move(k), count, 0, false});
    }
    return true;
  });
  documentFacts(doc).tree.valid = valid ? 1 : 0;
  return valid;
}

Parent parentOf(kel::Document& doc, QPDFObjectHandle element) {
  QPDFObjectHandle root = treeRoot(doc);
  return kel::guardQpdf(doc, [&] {
    Parent out;
    QPDFObjectHandle p = element.getKey(kKeyP);
    // The element's own height is kept too, for the walk up from its kids.
    auto keepHeight = [&](int height) {
      if (ElementFacts* f = factsEntry(doc, element)) {
        f->height = static_cast<uint16_t>(std::min(height, +kTooHigh));
        f->known |= kKnowHeight;
      }
    };
    if (!p.isDictionary()) {
      keepHeight(1);
      return out;
    }
    out.parent = p;
    out.isRoot = isRootObject(doc, root, p);
    if (out.isRoot) {
      keepHeight(1);
      return out;
    }
    // Callers walk upward one call at a time, stopping at the root: refuse a chain that
    // would never get there.
    const int height = heightOf(doc, root, p, identityOf(element));
    keepHeight(height + 1);
    if (height > kMaxStructDepth)
      throw HostError(LSErrStructTreeShape,
                      "a structure element whose /P chain loops or nests too deeply");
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
