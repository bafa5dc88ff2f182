#include "copy.h"

#include "host/core/error.h"

#include <unordered_map>
#include <unordered_set>

namespace host {
namespace kel {
namespace {

bool isContainer(QPDFObjectHandle& h) {
  return h.isArray() || h.isDictionary();
}

// Copies direct structure: the items of `src` go into the empty container `dst`, direct
// containers among them copied alike; every indirect object met is handed to `onIndirect`,
// whose answer takes its place. Shared direct parts are copied once and shared in the copy.
template <class OnIndirect>
void fillDirect(QPDFObjectHandle src, QPDFObjectHandle dst, OnIndirect onIndirect) {
  std::unordered_map<const void*, QPDFObjectHandle> made;
  std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> work{{src, dst}};
  auto child = [&](QPDFObjectHandle v) -> QPDFObjectHandle {
    if (v.isIndirect()) return onIndirect(v);
    if (!isContainer(v)) return v.isNull() ? QPDFObjectHandle::newNull() : v.shallowCopy();
    auto it = made.find(v.getObjectPtr());
    if (it != made.end()) return it->second;
    QPDFObjectHandle c =
        v.isArray() ? QPDFObjectHandle::newArray() : QPDFObjectHandle::newDictionary();
    made.emplace(v.getObjectPtr(), c);
    work.emplace_back(v, c);
    return c;
  };
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    if (from.isArray()) {
      for (QPDFObjectHandle item : from.getArrayAsVector())
        to.appendItem(child(item));
    } else {
      for (const std::string& key : from.getKeys())
        to.replaceKey(key, child(from.getKey(key)));
    }
  }
}

// A direct copy of `value` (direct, or the value of an indirect object).
template <class OnIndirect>
QPDFObjectHandle copyDirect(QPDFObjectHandle value, OnIndirect onIndirect) {
  if (value.isArray() || value.isDictionary()) {
    QPDFObjectHandle dst =
        value.isArray() ? QPDFObjectHandle::newArray() : QPDFObjectHandle::newDictionary();
    fillDirect(value, dst, onIndirect);
    return dst;
  }
  return value.isNull() ? QPDFObjectHandle::newNull() : value.shallowCopy();
}

} // namespace

bool holdsDirectly(QPDFObjectHandle container, const void* target) {
  std::vector<QPDFObjectHandle> work{container};
  std::unordered_set<const void*> seen;
  while (!work.empty()) {
    QPDFObjectHandle h = work.back();
    work.pop_back();
    if (h.getObjectPtr() == target) return true;
    if (!seen.insert(h.getObjectPtr()).second) continue;
    if (h.isArray()) {
      for (QPDFObjectHandle item : h.getArrayAsVector())
        if (!item.isIndirect()) work.push_back(item);
    } else if (h.isDictionary()) {
      for (const std::string& key : h.getKeys()) {
        QPDFObjectHandle v = h.getKey(key);
        if (!v.isIndirect()) work.push_back(v);
      }
    }
  }
  return false;
}

QPDFObjectHandle copyObject(Document& source, QPDFObjectHandle object, Document& target) {
  auto keep = [](QPDFObjectHandle ref) { return ref; };
  if (&source == &target) {
    if (object.isIndirect() && object.isStream()) return object.copyStream();
    // An indirect object is copied as its value: the value's direct parts become the copy's.
    return copyDirect(object, keep);
  }

  std::set<QPDFObjGen> pages;
  try {
    for (QPDFObjectHandle p : source.qpdf->getAllPages())
      pages.insert(p.getObjGen());
  } catch (const std::exception&) {
    pages.clear(); // a page tree qpdf cannot read leaves no page to leave out
  }
  QPDFObjGen topOg = object.isIndirect() ? object.getObjGen() : QPDFObjGen();

  // Each indirect object reached gets its copy made empty at once (so cycles close on it)
  // and filled from the work list.
  std::map<QPDFObjGen, QPDFObjectHandle> copies; // source object -> its copy in target
  std::vector<QPDFObjGen> pending;
  auto onIndirect = [&](QPDFObjectHandle ref) -> QPDFObjectHandle {
    QPDFObjGen og = ref.getObjGen();
    auto it = copies.find(og);
    if (it != copies.end()) return it->second;
    if (pages.count(og) && og != topOg) return QPDFObjectHandle::newNull();
    QPDFObjectHandle src = source.qpdf->getObject(og);
    QPDFObjectHandle copy;
    if (src.isStream()) {
      copy = QPDFObjectHandle::newStream(target.qpdf.get());
    } else if (src.isArray()) {
      copy = target.qpdf->makeIndirectObject(QPDFObjectHandle::newArray());
    } else if (src.isDictionary()) {
      copy = target.qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    } else if (src.isNull()) {
      return QPDFObjectHandle::newNull();
    } else {
      copy = target.qpdf->makeIndirectObject(src.shallowCopy());
      copies.emplace(og, copy);
      return copy;
    }
    copies.emplace(og, copy);
    pending.push_back(og);
    return copy;
  };

  QPDFObjectHandle result =
      object.isIndirect() ? onIndirect(object) : copyDirect(object, onIndirect);
  while (!pending.empty()) {
    QPDFObjGen og = pending.back();
    pending.pop_back();
    QPDFObjectHandle src = source.qpdf->getObject(og);
    QPDFObjectHandle copy = copies.at(og);
    if (src.isStream()) {
      QPDFObjectHandle dict = copyDirect(src.getDict(), onIndirect);
      copy.replaceDict(dict);
      std::shared_ptr<Buffer> raw = src.getRawStreamData();
      std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
      copy.replaceStreamData(data, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    } else {
      fillDirect(src, copy, onIndirect);
    }
  }
  return result;
}

} // namespace kel
} // namespace host
