// Outline item removal and name-tree lookup.
#include "pdmodel.h"

#include "host/core/error.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace host {
namespace pdmodel {
namespace {

bool same(QPDFObjectHandle a, QPDFObjectHandle b) {
  if (a.isIndirect() && b.isIndirect()) return a.getObjGen() == b.getObjGen();
  return a.getObjectPtr() == b.getObjectPtr();
}

// One identity per node for cycle guards: the object number of an indirect one, else its
// address.
std::pair<QPDFObjGen, const void*> identity(QPDFObjectHandle h) {
  if (h.isIndirect()) return {h.getObjGen(), nullptr};
  return {QPDFObjGen(), h.getObjectPtr()};
}

void setOrRemove(QPDFObjectHandle dict, const char* key, QPDFObjectHandle value) {
  if (value.isDictionary())
    dict.replaceKey(key, value);
  else
    dict.removeKey(key);
}

} // namespace

void removeOutlineItem(kel::Document& doc, QPDFObjectHandle item) {
  if (item.getKey("/First").isDictionary())
    throw HostError(LSErrBadParameter,
                    doc.label() + ": an outline item with children cannot be removed");
  QPDFObjectHandle parent = item.getKey("/Parent");
  QPDFObjectHandle prev = item.getKey("/Prev");
  QPDFObjectHandle next = item.getKey("/Next");

  // The counts first, while the parent still shows the item: each ancestor through which the
  // item was visible counts one item less.
  std::set<std::pair<QPDFObjGen, const void*>> seen;
  QPDFObjectHandle a = parent;
  for (int depth = 0; a.isDictionary() && depth < kMaxOutlineDepth; ++depth) {
    if (!seen.insert(identity(a)).second)
      throw HostError(LSErrPDFBadObject, doc.label() + ": the outline's parents form a cycle");
    QPDFObjectHandle count = a.getKey("/Count");
    if (!count.isInteger()) break;
    long long c = count.getIntValue();
    if (c == 0) break;
    long long changed = c > 0 ? c - 1 : c + 1;
    if (changed == 0)
      a.removeKey("/Count");
    else
      a.replaceKey("/Count", QPDFObjectHandle::newInteger(changed));
    if (c < 0) break; // a closed ancestor hides the item from those above it
    a = a.getKey("/Parent");
  }

  if (prev.isDictionary()) setOrRemove(prev, "/Next", next);
  if (next.isDictionary()) setOrRemove(next, "/Prev", prev);
  if (parent.isDictionary()) {
    if (same(parent.getKey("/First"), item)) setOrRemove(parent, "/First", next);
    if (same(parent.getKey("/Last"), item)) setOrRemove(parent, "/Last", prev);
    if (!parent.getKey("/First").isDictionary()) {
      parent.removeKey("/First");
      parent.removeKey("/Last");
      parent.removeKey("/Count");
    }
  }
  item.removeKey("/Parent");
  item.removeKey("/Prev");
  item.removeKey("/Next");
}

QPDFObjectHandle lookupNameTree(QPDFObjectHandle root, const std::string& key) {
  std::vector<QPDFObjectHandle> work{root};
  std::set<std::pair<QPDFObjGen, const void*>> seen;
  int visited = 0;
  while (!work.empty() && visited < kMaxNameTreeNodes) {
    QPDFObjectHandle node = work.back();
    work.pop_back();
    if (!node.isDictionary() || !seen.insert(identity(node)).second) continue;
    ++visited;
    QPDFObjectHandle names = node.getKey("/Names");
    if (names.isArray()) {
      int n = names.getArrayNItems();
      for (int i = 0; i + 1 < n; i += 2) {
        QPDFObjectHandle k = names.getArrayItem(i);
        if (k.isString() && k.getStringValue() == key) return names.getArrayItem(i + 1);
      }
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    std::vector<QPDFObjectHandle> items = kids.getArrayAsVector();
    // Pushed in reverse, so kids are searched in their order.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      QPDFObjectHandle limits =
          it->isDictionary() ? it->getKey("/Limits") : QPDFObjectHandle::newNull();
      if (limits.isArray() && limits.getArrayNItems() == 2 && limits.getArrayItem(0).isString() &&
          limits.getArrayItem(1).isString()) {
        if (key < limits.getArrayItem(0).getStringValue() ||
            key > limits.getArrayItem(1).getStringValue())
          continue;
      }
      work.push_back(*it);
    }
  }
  return QPDFObjectHandle::newNull();
}

namespace {

// Every key of a name tree with the value the linear search finds for it, for a tree whose
// shape makes that search's answer the first occurrence in the tree's own order: no node is
// met twice, every key lies within the /Limits of each kid above it, and the tree is within
// the node bound. Any other tree is searched linearly as before.
struct NameTreeIndex {
  QPDFObjectHandle root; // held, so that its address stays its identity
  bool usable = false;
  std::unordered_map<std::string, QPDFObjectHandle> values;
  std::unordered_set<const void*> parts; // the nodes and arrays a change would matter in
  uint64_t seen = 0;                     // the document's touches it has looked at
};

struct Bounds {
  const std::string* low = nullptr; // the tightest /Limits above a node; null: none
  const std::string* high = nullptr;
};

std::shared_ptr<NameTreeIndex> buildIndex(QPDFObjectHandle root) {
  auto index = std::make_shared<NameTreeIndex>();
  index->root = root;
  std::vector<std::pair<QPDFObjectHandle, Bounds>> work{{root, Bounds{}}};
  std::set<std::pair<QPDFObjGen, const void*>> seen;
  std::vector<std::unique_ptr<std::string>> limits; // what Bounds point into
  int visited = 0;
  auto within = [](const std::string& key, const Bounds& b) {
    return (!b.low || !(key < *b.low)) && (!b.high || !(key > *b.high));
  };
  while (!work.empty()) {
    QPDFObjectHandle node = work.back().first;
    Bounds bounds = work.back().second;
    work.pop_back();
    if (!node.isDictionary()) continue;
    if (!seen.insert(identity(node)).second || ++visited >= kMaxNameTreeNodes) return index;
    index->parts.insert(node.getObjectPtr());
    QPDFObjectHandle names = node.getKey("/Names");
    if (names.isArray()) {
      index->parts.insert(names.getObjectPtr());
      int n = names.getArrayNItems();
      for (int i = 0; i + 1 < n; i += 2) {
        QPDFObjectHandle k = names.getArrayItem(i);
        if (!k.isString()) continue;
        std::string key = k.getStringValue();
        if (!within(key, bounds)) return index;
        index->values.emplace(std::move(key), names.getArrayItem(i + 1));
      }
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    index->parts.insert(kids.getObjectPtr());
    std::vector<QPDFObjectHandle> items = kids.getArrayAsVector();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      Bounds b = bounds;
      QPDFObjectHandle lim =
          it->isDictionary() ? it->getKey("/Limits") : QPDFObjectHandle::newNull();
      if (lim.isArray()) index->parts.insert(lim.getObjectPtr());
      if (lim.isArray() && lim.getArrayNItems() == 2 && lim.getArrayItem(0).isString() &&
          lim.getArrayItem(1).isString()) {
        limits.push_back(std::make_unique<std::string>(lim.getArrayItem(0).getStringValue()));
        if (!b.low || *b.low < *limits.back()) b.low = limits.back().get();
        limits.push_back(std::make_unique<std::string>(lim.getArrayItem(1).getStringValue()));
        if (!b.high || *limits.back() < *b.high) b.high = limits.back().get();
      }
      work.emplace_back(*it, b);
    }
  }
  index->usable = true;
  return index;
}

} // namespace

QPDFObjectHandle lookupNameTree(kel::Document& doc, QPDFObjectHandle root, const std::string& key) {
  auto index = std::static_pointer_cast<NameTreeIndex>(doc.nameTreeIndex);
  if (index && index->root.getObjectPtr() != root.getObjectPtr()) index.reset();
  if (index && doc.changedSince(index->seen,
                                [&](const void* changed) { return index->parts.count(changed); }))
    index.reset();
  if (!index) {
    index = buildIndex(root);
    index->seen = doc.touches;
    doc.nameTreeIndex = index;
  }
  if (!index->usable) return lookupNameTree(root, key);
  auto it = index->values.find(key);
  return it == index->values.end() ? QPDFObjectHandle::newNull() : it->second;
}

} // namespace pdmodel
} // namespace host
