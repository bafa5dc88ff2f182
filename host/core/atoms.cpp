#include "atoms.h"

#include "error.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace host {
namespace {

// 0xFFFF is the null atom, so 65535 atoms at most.
constexpr std::size_t kMaxAtoms = 0xFFFF;

// The index is open addressing over the texts: a slot holds an atom + 1 (0 is empty) and 16 bits
// of the text's hash, probed linearly and grown at half full. Looking a text up hashes its bytes
// in place (no string is made); the host asks for the atom of every key it hands out.
struct AtomTable {
  std::deque<std::string> texts; // deque: texts stay where they are as the table grows
  struct Slot {
    const std::string* text; // the atom's text in texts
    uint16_t atomPlusOne;
    uint16_t hashBits;
  };
  std::vector<Slot> slots = std::vector<Slot>(1024, Slot{nullptr, 0, 0});
  std::size_t limit = kMaxAtoms;
};

AtomTable& table() {
  static AtomTable t;
  return t;
}

uint32_t hashOf(const char* text, std::size_t length) {
  uint32_t h = 2166136261u; // FNV-1a
  for (std::size_t i = 0; i < length; ++i)
    h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

// The slot holding text, or the empty slot where it would go.
AtomTable::Slot& slotFor(AtomTable& t, const char* text, std::size_t length, uint32_t h) {
  const std::size_t mask = t.slots.size() - 1;
  const uint16_t bits = static_cast<uint16_t>(h >> 16);
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    AtomTable::Slot& s = t.slots[i];
    if (s.atomPlusOne == 0) return s;
    if (s.hashBits == bits) {
      const std::string& known = *s.text;
      if (known.size() == length && std::memcmp(known.data(), text, length) == 0) return s;
    }
  }
}

void grow(AtomTable& t) {
  std::vector<AtomTable::Slot> old(t.slots.size() * 2, AtomTable::Slot{nullptr, 0, 0});
  old.swap(t.slots);
  const std::size_t mask = t.slots.size() - 1;
  for (const AtomTable::Slot& s : old) {
    if (s.atomPlusOne == 0) continue;
    uint32_t h = hashOf(s.text->data(), s.text->size());
    std::size_t i = h & mask;
    while (t.slots[i].atomPlusOne != 0)
      i = (i + 1) & mask;
    t.slots[i] = s;
  }
}

} // namespace

LSAtom atom(const char* text) {
  if (!text) throw HostError(LSErrBadParameter, "an atom of a null string");
  AtomTable& t = table();
  const std::size_t length = std::strlen(text);
  const uint32_t h = hashOf(text, length);
  AtomTable::Slot* s = &slotFor(t, text, length, h);
  if (s->atomPlusOne != 0) return static_cast<LSAtom>(s->atomPlusOne - 1u);
  if (t.texts.size() >= t.limit)
    throw HostError(LSErrAtomTableFull,
                    std::string("the atom table is full; no atom for \"") + text + "\"");
  LSAtom a = static_cast<LSAtom>(t.texts.size());
  t.texts.emplace_back(text, length);
  if ((t.texts.size() + 1) * 2 > t.slots.size()) {
    grow(t);
    s = &slotFor(t, text, length, h);
  }
  *s = AtomTable::Slot{&t.texts.back(), static_cast<uint16_t>(a + 1u),
                       static_cast<uint16_t>(h >> 16)};
  return a;
}

bool atomExists(const char* text, LSAtom* out) {
  if (!text) return false;
  AtomTable& t = table();
  const std::size_t length = std::strlen(text);
  const AtomTable::Slot& s = slotFor(t, text, length, hashOf(text, length));
  if (s.atomPlusOne == 0) return false;
  if (out) *out = static_cast<LSAtom>(s.atomPlusOne - 1u);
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
