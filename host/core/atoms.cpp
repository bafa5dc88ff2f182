#include "atoms.h"

#include "error.h"

#include <deque>
#include <unordered_map>

namespace host {
namespace {

// 0xFFFF is the null atom, so 65535 atoms at most.
constexpr std::size_t kMaxAtoms = 0xFFFF;

struct AtomTable {
  std::deque<std::string> texts; // deque: texts stay where they are as the table grows
  std::unordered_map<std::string, LSAtom> index;
  std::size_t limit = kMaxAtoms;
};

AtomTable& table() {
  static AtomTable t;
  return t;
}

} // namespace

LSAtom atom(const char* text) {
  if (!text) throw HostError(LSErrBadParameter, "an atom of a null string");
  AtomTable& t = table();
  auto it = t.index.find(text);
  if (it != t.index.end()) return it->second;
  if (t.texts.size() >= t.limit)
    throw HostError(LSErrAtomTableFull,
                    std::string("the atom table is full; no atom for \"") + text + "\"");
  LSAtom a = static_cast<LSAtom>(t.texts.size());
  t.texts.emplace_back(text);
  t.index.emplace(t.texts.back(), a);
  return a;
}

bool atomExists(const char* text, LSAtom* out) {
  if (!text) return false;
  AtomTable& t = table();
  auto it = t.index.find(text);
  if (it == t.index.end()) return false;
  if (out) *out = it->second;
  return true;
}

const char* atomText(LSAtom a) {
  AtomTable& t = table();
  if (a >= t.texts.size()) return nullptr;
  return t.texts[a].c_str();
}

std::size_t atomCount() {
  return table().texts.size();
}

void setAtomLimit(std::size_t limit) {
  table().limit = limit < kMaxAtoms ? limit : kMaxAtoms;
}

} // namespace host
