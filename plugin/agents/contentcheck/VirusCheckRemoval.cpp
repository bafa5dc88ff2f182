/*
 * Takes actions, annotations and embedded-file dictionaries out of a document by changing the
 * recorded places that hold them, then checks the result with another scan. The constructor
 * registers targets, Collect fills fSlots and gives a target a contiguous range in it, the Remove
 * calls edit through these ranges, and Verify recounts the references that Gone reads. The calls
 * must come in that order, because slots describe the document as it was at Collect and are not
 * refreshed after an edit. Edits therefore check that a place still holds the object before
 * changing it.
 */
#include "VirusCheckRemoval.h"

#include "FakeLudoAPI.h"

#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/util/miPage.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies the pairs into fEntries so that the enumeration is over before a caller acts on them;
// returning 1 keeps it going. Callers clear fEntries first.
LSBool GatherEntriesProc(KelObj key, KelObj value, void* client) {
  auto* self = static_cast<VirusCheckRemoval*>(client);
  self->fEntries.emplace_back(Kel_NameValue(key), value);
  return 1;
}

// Other types are neither matched against targets nor followed, so a target of another type would
// never get a slot.
bool isContainer(KelType k) {
  return k == KelDict || k == KelArray || k == KelStream;
}

} // namespace

// Null pointers in targets are skipped. The entry pointers are kept, since Gone looks a target up
// by its entry's address.
VirusCheckRemoval::VirusCheckRemoval(KelDoc doc, tagRemovalData* const* targets, uint32_t count)
    : fDoc(doc), fPDDoc(PDModel_DocFromKelDoc(doc)), fCatalog(Kel_Catalog(doc)), fVerified(false) {
  for (uint32_t i = 0; i < count; ++i)
    if (targets[i]) AddTarget(targets[i], targets[i]->object, targets[i]->kind);
}

VirusCheckRemoval::~VirusCheckRemoval() = default;

// Indirect objects are keyed by number and generation, so a repeated one adds no second target.
// Direct objects have no such identity and go into fDirect, kept sorted by Kel_Compare.
uint32_t VirusCheckRemoval::AddTarget(tagRemovalData* entry, KelObj object, uint16_t kind) {
  Target t{};
  t.entry = entry;
  t.object = object;
  t.kind = kind;
  t.indirect = Kel_IsIndirect(object) != 0;
  uint32_t index = static_cast<uint32_t>(fTargets.size());
  if (t.indirect) {
    t.number = Kel_ObjNumber(object);
    t.generation = Kel_ObjGeneration(object);
    if (!fIndirect.emplace(ObjGen(t.number, t.generation), index).second) return index;
    fTargets.push_back(t);
  } else {
    // Must be stored before the search, because fDirect holds indexes into fTargets and the
    // comparison reads the objects through them.
    fTargets.push_back(t);
    auto at = std::lower_bound(fDirect.begin(), fDirect.end(), index, [&](uint32_t a, uint32_t) {
      return Kel_Compare(fTargets[a].object, object) < 0;
    });
    fDirect.insert(at, index);
  }
  return index;
}

int32_t VirusCheckRemoval::FindTarget(KelObj v) {
  if (Kel_IsIndirect(v)) {
    auto it = fIndirect.find(ObjGen(Kel_ObjNumber(v), Kel_ObjGeneration(v)));
    return it == fIndirect.end() ? -1 : static_cast<int32_t>(it->second);
  }
  // Binary search over fDirect; it relies on the order AddTarget keeps, so the two must use the
  // same comparison.
  size_t lo = 0, hi = fDirect.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int32_t c = Kel_Compare(fTargets[fDirect[mid]].object, v);
    if (c == 0) return static_cast<int32_t>(fDirect[mid]);
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return -1;
}

bool VirusCheckRemoval::Same(KelObj a, KelObj b) {
  return MyKelObjSortingProc(&a, &b) == 0;
}

// True only when the value under key is a name spelled exactly as given, case included. A stream
// is judged by its dictionary.
bool VirusCheckRemoval::IsType(KelObj dict, LSAtom key, const char* name) {
  KelType k = Kel_GetType(dict);
  if (k == KelStream)
    dict = Kel_StreamDict(dict);
  else if (k != KelDict)
    return false;
  KelObj v = Kel_DictGet(dict, key);
  if (Kel_GetType(v) != KelName) return false;
  const char* text = Core_AtomText(Kel_NameValue(v));
  return text && std::strcmp(text, name) == 0;
}

// ---- the scan ----

void VirusCheckRemoval::Scan(bool record, uint32_t firstTarget) {
  fStack.clear();
  fVisited.clear();
  KelObj none = Kel_GetNull();
  KelObj roots[2] = {fCatalog, Kel_InfoDict(fDoc)};
  for (KelObj root : roots) {
    if (!isContainer(Kel_GetType(root))) continue;
    if (Kel_IsIndirect(root) &&
        !fVisited.insert(ObjGen(Kel_ObjNumber(root), Kel_ObjGeneration(root))).second)
      continue;
    fStack.push_back(Frame{root, none, LSAtomNull, -1});
  }
  while (!fStack.empty()) {
    Frame f = fStack.back();
    fStack.pop_back();
    ScanOne(f, record, firstTarget);
  }
}

// One container; an object that cannot be read is stepped over (it cannot be written either).
bool VirusCheckRemoval::ScanOne(const Frame& f, bool record, uint32_t firstTarget) {
  MI_DURING
  KelType kind = Kel_GetType(f.obj);
  if (kind == KelArray) {
    int32_t n = Kel_ArrayLength(f.obj);
    for (int32_t i = 0; i < n; ++i)
      Visit(Kel_ArrayGet(f.obj, i), f, LSAtomNull, i, record, firstTarget);
  } else if (kind == KelDict || kind == KelStream) {
    // For a stream the dictionary becomes the holder, so that the recorded slots can be edited
    // with the dictionary calls.
    Frame holder = f;
    if (kind == KelStream) holder.obj = Kel_StreamDict(f.obj);
    fEntries.clear();
    Kel_Enum(holder.obj, &GatherEntriesProc, this);
    // Visiting pushes frames only, so the entries stay as gathered.
    for (size_t i = 0; i < fEntries.size(); ++i)
      Visit(fEntries[i].second, holder, fEntries[i].first, -1, record, firstTarget);
  }
  MI_HANDLER
  return false;
  MI_END_HANDLER
  return true;
}

void VirusCheckRemoval::Visit(KelObj v, const Frame& holder, LSAtom key, int32_t index, bool record,
                              uint32_t firstTarget) {
  if (!isContainer(Kel_GetType(v))) return;
  // The match is counted before the visited test below. An annotation listed by two pages thus
  // gets two referrers and two slots, though its contents are scanned once.
  int32_t t = FindTarget(v);
  if (t >= 0) {
    ++fTargets[static_cast<uint32_t>(t)].referrers;
    if (record && static_cast<uint32_t>(t) >= firstTarget)
      fSlots.push_back(Slot{holder.obj, key, index, holder.parent, holder.key, holder.index,
                            static_cast<uint32_t>(t)});
  }
  // Only indirect objects can be reached twice or form a cycle, so direct containers are pushed
  // without a visited record.
  if (Kel_IsIndirect(v) && !fVisited.insert(ObjGen(Kel_ObjNumber(v), Kel_ObjGeneration(v))).second)
    return;
  fStack.push_back(Frame{v, holder.obj, key, index});
}

void VirusCheckRemoval::Collect() {
  for (Target& t : fTargets)
    t.referrers = 0;
  Scan(true, 0);
  for (Target& t : fTargets)
    t.handled = false;
  // What goes with a removed annotation: its popup and the structure tree's reference to it.
  // Direct ones are reached through the place that holds them; indirect ones need their own
  // places, so the scan runs again for them (a popup's own reference, at most).
  for (int round = 0; round < 3; ++round) {
    // Targets from this index on are new in this round. The rescan records slots for those alone,
    // as the earlier targets already have theirs.
    uint32_t first = static_cast<uint32_t>(fTargets.size());
    size_t slots = fSlots.size();
    for (size_t i = 0; i < slots; ++i) {
      // A popup 12 0 whose /Parent is a removed annotation becomes a target here, and the rescan
      // then finds the page array and the annotation's /Popup that hold it. A direct holder is
      // skipped because RemoveHeld can reach it through holderParent.
      Slot s = fSlots[i];
      uint16_t kind = fTargets[s.target].kind;
      if ((kind != kRemoveAnnot && kind != kCascade) || s.index >= 0 || !Kel_IsIndirect(s.holder))
        continue;
      bool objr = s.key == Core_Atom("Obj") && IsType(s.holder, Type_K, "OBJR");
      bool popup = s.key == Parent_K && IsType(s.holder, Subtype_K, "Popup");
      if ((objr || popup) && FindTarget(s.holder) < 0) AddTarget(nullptr, s.holder, kCascade);
    }
    if (fTargets.size() == first) break;
    Scan(true, first);
  }
  // Each target's places together, in the order they were found.
  std::stable_sort(fSlots.begin(), fSlots.end(),
                   [](const Slot& a, const Slot& b) { return a.target < b.target; });
  for (Target& t : fTargets)
    t.firstSlot = t.slotCount = 0;
  // Going backwards leaves firstSlot at the lowest index of the run. For slots with targets 0, 0,
  // 1, target 1 gets start 2 and count 1, and target 0 ends with start 0 and count 2.
  for (size_t i = fSlots.size(); i-- > 0;) {
    Target& t = fTargets[fSlots[i].target];
    t.firstSlot = static_cast<uint32_t>(i);
    ++t.slotCount;
  }
}

// Recounts from zero with recording off, so the slot ranges from Collect stay intact for Gone.
// Edits made after this call are not reflected in the counts.
void VirusCheckRemoval::Verify() {
  for (Target& t : fTargets)
    t.referrers = 0;
  Scan(false, 0);
  fVerified = true;
}

// Needs three things at once: a place was found, the removal marked the target handled, and the
// last scan met no reference. Before Verify, or for an entry that is not registered, the answer is
// false.
bool VirusCheckRemoval::Gone(const tagRemovalData* entry) const {
  if (!fVerified) return false;
  for (size_t i = 0; i < fTargets.size(); ++i)
    if (fTargets[i].entry == entry) {
      // A target the first scan did not find anywhere was never taken out of anything.
      return fTargets[i].slotCount > 0 && fTargets[i].handled && fTargets[i].referrers == 0;
    }
  return false;
}

// ---- actions ----

// (Not the map's operator[]: it would make the library export the standard library's
// piecewise-construction tag.)
VirusCheckRemoval::ObjList& VirusCheckRemoval::SuccessorsOf(uint32_t target) {
  auto it = fSuccessors.find(target);
  if (it == fSuccessors.end()) it = fSuccessors.insert(std::make_pair(target, ObjList())).first;
  return it->second;
}

// The first occurrence keeps its position, so the order of the actions is preserved when two
// chains lead to the same one.
void VirusCheckRemoval::AppendUnique(ObjList& list, KelObj item) {
  for (const KelObj& e : list)
    if (Same(e, item)) return;
  list.push_back(item);
}

// The actions that take a removed action's place: those chained after it, with removed ones
// replaced by their own successors in turn. Computed once per action, before anything changes;
// a cycle of removed actions ends in nothing.
bool VirusCheckRemoval::Successors(uint32_t target, uint32_t depth) {
  // Tested before fSuccessors, since a target that failed partway also has an incomplete list
  // there.
  if (fTooLong.count(target)) return false;
  if (fSuccessors.count(target)) return true;
  if (depth > kMaxChainDepth) {
    fTooLong.insert(target);
    return false;
  }
  // Creating the list before the loop is what ends cycles: a recursive call that comes back to
  // this target finds the list and uses what it holds so far. If removed action 5 0 has /Next [6 0
  // 7 0], and 7 0 is also removed and chained to 8 0, the result is [6 0 8 0].
  ObjList& out = SuccessorsOf(target);
  KelObj action = fTargets[target].object;
  KelObj next = Kel_GetType(action) == KelDict ? Kel_DictGet(action, Next_K) : Kel_GetNull();
  KelType nk = Kel_GetType(next);
  int32_t n = nk == KelArray ? Kel_ArrayLength(next) : nk == KelDict ? 1 : 0;
  for (int32_t i = 0; i < n; ++i) {
    KelObj item = nk == KelArray ? Kel_ArrayGet(next, i) : next;
    if (Kel_GetType(item) != KelDict) continue;
    int32_t k = FindTarget(item);
    if (k >= 0 && fTargets[static_cast<uint32_t>(k)].kind == kRemoveAction) {
      uint32_t kk = static_cast<uint32_t>(k);
      // A link to itself adds nothing. Skipping it also guarantees that sub and out below are
      // different lists, so out can grow while sub is read.
      if (kk == target) continue;
      // Failure travels up the chain, marking the actions on the way, so later requests for them
      // fail at once.
      if (!Successors(kk, depth + 1)) {
        fTooLong.insert(target);
        return false;
      }
      const ObjList& sub = SuccessorsOf(kk);
      for (size_t j = 0; j < sub.size(); ++j)
        AppendUnique(out, sub[j]);
    } else {
      AppendUnique(out, item);
    }
    // Exactly 4096 successors are still accepted; the 4097th makes the action fail.
    if (out.size() > kMaxSuccessors) {
      fTooLong.insert(target);
      return false;
    }
  }
  return true;
}

// A kept action's own chain with the removed actions replaced by their successors.
bool VirusCheckRemoval::FilteredNext(KelObj action, ObjList& out) {
  out.clear();
  KelObj next = Kel_DictGet(action, Next_K);
  KelType nk = Kel_GetType(next);
  int32_t n = nk == KelArray ? Kel_ArrayLength(next) : nk == KelDict ? 1 : 0;
  for (int32_t i = 0; i < n; ++i) {
    KelObj item = nk == KelArray ? Kel_ArrayGet(next, i) : next;
    int32_t k = FindTarget(item);
    if (k >= 0 && fTargets[static_cast<uint32_t>(k)].kind == kRemoveAction) {
      if (!Successors(static_cast<uint32_t>(k), 0)) return false;
      const ObjList& sub = SuccessorsOf(static_cast<uint32_t>(k));
      for (size_t j = 0; j < sub.size(); ++j)
        AppendUnique(out, sub[j]);
    } else if (Kel_GetType(item) == KelDict) {
      AppendUnique(out, item);
    }
  }
  return out.size() <= kMaxSuccessors;
}

// One action that runs the given ones in order, for a place that holds a single action: the
// first, or a copy of it whose /Next runs its own chain and then the rest.
KelObj VirusCheckRemoval::SingleAction(const ObjList& actions, bool* ok) {
  *ok = true;
  if (actions.size() == 1) return actions[0];
  KelObj first = actions[0];
  if (!FilteredNext(first, fScratch2)) {
    *ok = false;
    return Kel_GetNull();
  }
  for (size_t i = 1; i < actions.size(); ++i)
    AppendUnique(fScratch2, actions[i]);
  // The first action is copied rather than edited because other places may hold it too, and they
  // must not start running the rest of this list.
  KelObj copy = Kel_NewDict(fDoc, 0, 0);
  fEntries.clear();
  Kel_Enum(first, &GatherEntriesProc, this);
  for (size_t i = 0; i < fEntries.size(); ++i)
    if (fEntries[i].first != Next_K) Kel_DictPut(copy, fEntries[i].first, fEntries[i].second);
  KelObj chain = Kel_NewArray(fDoc, 0, static_cast<int32_t>(fScratch2.size()));
  for (size_t i = 0; i < fScratch2.size(); ++i)
    Kel_ArrayPut(chain, static_cast<int32_t>(i), fScratch2[i]);
  Kel_DictPut(copy, Next_K, chain);
  return copy;
}

// A key left without an action: the host's own calls where there is one for the place.
void VirusCheckRemoval::RemoveActionKey(KelObj holder, LSAtom key) {
  if (key == OpenAction_K && Same(holder, fCatalog)) {
    PDModel_DocRemoveOpenAction(fPDDoc);
    return;
  }
  if (key == A_K && Kel_GetType(holder) == KelDict) {
    if (IsType(holder, Subtype_K, "Link")) {
      PDModel_LinkRemoveAction(PDModel_AnnotFromKelObj(holder));
      return;
    }
    if (IsType(holder, Subtype_K, "Widget")) {
      PDWidgetAnnotRemoveAction(PDModel_AnnotFromKelObj(holder));
      return;
    }
    if (Kel_DictKnown(holder, Core_Atom("Title")) && Kel_DictKnown(holder, Parent_K) &&
        !IsType(holder, Type_K, "Annot")) {
      PDModel_BookmarkRemoveAction(PDModel_BookmarkFromKelObj(holder));
      return;
    }
  }
  Kel_DictRemove(holder, key);
}

bool VirusCheckRemoval::ReplaceInDict(KelObj holder, LSAtom key, uint32_t target) {
  // An earlier edit may already have changed this place. If it no longer holds the target there is
  // nothing to do, and that counts as success.
  if (!Kel_DictKnown(holder, key) || !Same(Kel_DictGet(holder, key), fTargets[target].object))
    return true;
  const ObjList& list = SuccessorsOf(target);
  if (list.empty()) {
    RemoveActionKey(holder, key);
  } else if (key == Next_K && list.size() > 1) {
    KelObj chain = Kel_NewArray(fDoc, 0, static_cast<int32_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
      Kel_ArrayPut(chain, static_cast<int32_t>(i), list[i]);
    Kel_DictPut(holder, key, chain);
  } else {
    bool ok = true;
    KelObj single = SingleAction(list, &ok);
    if (!ok) return false;
    Kel_DictPut(holder, key, single);
  }
  return true;
}

// In an array the successors take the action's place; in a name tree's /Names array the
// entry's value becomes one action, and an entry left with none goes with its key.
bool VirusCheckRemoval::ReplaceInArray(KelObj holder, uint32_t target, bool nameTree) {
  KelObj x = fTargets[target].object;
  const ObjList& list = SuccessorsOf(target);
  int32_t n = Kel_ArrayLength(holder);
  // An odd length cannot be key and value pairs, so the array is handled element by element.
  if (nameTree && n % 2 != 0) nameTree = false;
  fScratch.clear();
  bool changed = false;
  if (nameTree) {
    for (int32_t j = 0; j + 1 < n; j += 2) {
      KelObj name = Kel_ArrayGet(holder, j), value = Kel_ArrayGet(holder, j + 1);
      if (!Same(value, x)) {
        fScratch.push_back(name);
        fScratch.push_back(value);
        continue;
      }
      changed = true;
      if (list.empty()) continue;
      bool ok = true;
      // SingleAction uses fScratch2 and fEntries, so the contents gathered in fScratch survive the
      // call.
      KelObj single = SingleAction(list, &ok);
      if (!ok) return false;
      fScratch.push_back(name);
      fScratch.push_back(single);
    }
  } else {
    for (int32_t i = 0; i < n; ++i) {
      KelObj item = Kel_ArrayGet(holder, i);
      if (!Same(item, x)) {
        fScratch.push_back(item);
        continue;
      }
      changed = true;
      for (size_t j = 0; j < list.size(); ++j)
        fScratch.push_back(list[j]);
    }
  }
  if (!changed) return true;
  int32_t m = static_cast<int32_t>(fScratch.size());
  for (int32_t i = 0; i < m; ++i)
    Kel_ArrayPut(holder, i, fScratch[static_cast<size_t>(i)]);
  // Drops the surplus from the end so that the remaining indexes stay valid. If a four-element
  // name array loses one pair, m is 2, and elements 3 and 2 are removed.
  for (int32_t i = n - 1; i >= m; --i)
    Kel_ArrayRemoveAt(holder, i);
  return true;
}

// A name-tree leaf's /Limits name its first and last keys.
void VirusCheckRemoval::FixLimits(KelObj node, KelObj names) {
  if (Kel_GetType(node) != KelDict || !Kel_DictKnown(node, Limits_K)) return;
  int32_t n = Kel_ArrayLength(names);
  if (n < 2) {
    Kel_DictRemove(node, Limits_K);
    return;
  }
  KelObj limits = Kel_NewArray(fDoc, 0, 2);
  Kel_ArrayPut(limits, 0, Kel_ArrayGet(names, 0));
  // Finds the last key that has a value: with 6 elements it is at index 4, with 5 elements at
  // index 2.
  Kel_ArrayPut(limits, 1, Kel_ArrayGet(names, n - 2 - (n % 2)));
  Kel_DictPut(node, Limits_K, limits);
}

bool VirusCheckRemoval::RemoveAction(tagRemovalData* entry) {
  int32_t t = FindTarget(entry->object);
  if (t < 0) return false;
  uint32_t target = static_cast<uint32_t>(t);
  // Done before the first edit, so an action whose chain is too long keeps its places unchanged.
  if (!Successors(target, 0)) return false;
  bool ok = true;
  const uint32_t first = fTargets[target].firstSlot, end = first + fTargets[target].slotCount;
  for (uint32_t i = first; i < end; ++i) {
    Slot s = fSlots[i];
    if (s.index >= 0) {
      bool nameTree = s.holderKey == Names_K && Kel_GetType(s.holderParent) == KelDict;
      // The call stands before "&& ok" so that the remaining places are still processed after one
      // has failed.
      ok = ReplaceInArray(s.holder, target, nameTree) && ok;
      if (nameTree) FixLimits(s.holderParent, s.holder);
    } else {
      ok = ReplaceInDict(s.holder, s.key, target) && ok;
    }
  }
  fTargets[target].handled = ok;
  return ok;
}

// ---- annotations ----

uint32_t VirusCheckRemoval::RemoveFromArray(KelObj array, KelObj item) {
  if (Kel_GetType(array) != KelArray) return 0;
  uint32_t removed = 0;
  // Runs from the end because each removal shifts the later elements down.
  for (int32_t i = Kel_ArrayLength(array) - 1; i >= 0; --i)
    if (Same(Kel_ArrayGet(array, i), item)) {
      Kel_ArrayRemoveAt(array, i);
      ++removed;
    }
  return removed;
}

// For an array the key is ignored and every occurrence goes. For a dictionary the key is removed
// only while it still holds this item.
void VirusCheckRemoval::RemoveFromHolder(KelObj holder, LSAtom key, KelObj item) {
  KelType k = Kel_GetType(holder);
  if (k == KelArray) {
    RemoveFromArray(holder, item);
    return;
  }
  if (k == KelStream)
    holder = Kel_StreamDict(holder);
  else if (k != KelDict)
    return;
  if (key != LSAtomNull && Kel_DictKnown(holder, key) && Same(Kel_DictGet(holder, key), item))
    Kel_DictRemove(holder, key);
}

// Through the page, as the host removes annotations, every time the page lists it.
void VirusCheckRemoval::RemoveFromPage(KelObj page, KelObj annots, KelObj annot) {
  (void)annots;
  if (Kel_GetType(page) != KelDict || Kel_GetType(annot) != KelDict) return;
  int32_t number = PDModel_PageNumberOfKelObj(page);
  if (number < 0) return;
  CSmartPDPage pdPage(PDModel_DocAcquirePage(fPDDoc, number));
  PDAnnot a = PDModel_AnnotFromKelObj(annot);
  if (!PDModel_AnnotIsValid(a)) return;
  // Count and index are asked for again after each removal, as the positions change. The guard
  // bounds the loop should a removal have no effect.
  for (int guard = 0; guard < 100000 && PDModel_PageGetNumAnnots(pdPage) > 0; ++guard) {
    int32_t index = PDModel_PageGetAnnotIndex(pdPage, a);
    if (index < 0) break;
    PDModel_PageRemoveAnnot(pdPage, index);
  }
}

bool VirusCheckRemoval::RemoveHeld(uint32_t target, uint32_t depth) {
  if (fTargets[target].handled) return true;
  if (depth > 4) return false;
  // Set before the places are visited, because an annotation and its popup refer to each other and
  // the recursion would otherwise come back here. The cascade ignores the nested results.
  fTargets[target].handled = true;
  KelObj obj = fTargets[target].object;
  LSAtom objKey = Core_Atom("Obj");
  const uint32_t first = fTargets[target].firstSlot, end = first + fTargets[target].slotCount;
  for (uint32_t i = first; i < end; ++i) {
    Slot s = fSlots[i];
    if (s.index >= 0) {
      // The page call comes first, while the array still lists the annotation. RemoveFromArray
      // then clears whatever is left, including when the page could not be resolved.
      if (s.holderKey == Annots_K) RemoveFromPage(s.holderParent, s.holder, obj);
      RemoveFromArray(s.holder, obj);
      continue;
    }
    // A structure reference or a popup goes as a whole with the annotation: the structure
    // tree keeps no reference without its object, and no popup stays without its parent.
    bool objr = s.key == objKey && IsType(s.holder, Type_K, "OBJR");
    bool popup = s.key == Parent_K && IsType(s.holder, Subtype_K, "Popup");
    if (objr || popup) {
      // An indirect popup or reference was made a target by Collect and has slots of its own. A
      // direct one has a single place, given by the slot's parent fields.
      int32_t c = FindTarget(s.holder);
      if (c >= 0)
        RemoveHeld(static_cast<uint32_t>(c), depth + 1);
      else if (s.holderIndex >= 0 && s.holderKey == LSAtomNull &&
               Kel_GetType(s.holderParent) == KelArray)
        RemoveFromArray(s.holderParent, s.holder);
      else
        RemoveFromHolder(s.holderParent, s.holderKey, s.holder);
      continue;
    }
    RemoveFromHolder(s.holder, s.key, obj);
  }
  return true;
}

bool VirusCheckRemoval::RemoveAnnot(tagRemovalData* entry, bool withFiles) {
  int32_t t = FindTarget(entry->object);
  if (t < 0) return false;
  KelObj annot = entry->object;
  // An attachment's file goes with it when files are being removed, even where another
  // place (the document's list of embedded files) holds the same file specification.
  if (withFiles && IsType(annot, Subtype_K, "FileAttachment")) {
    // A file specification that is not a dictionary has no embedded streams to drop and is left
    // alone.
    KelObj fs = Kel_DictGet(annot, Core_Atom("FS"));
    if (Kel_GetType(fs) == KelDict) {
      LSAtom ef = Core_Atom("EF"), rf = Core_Atom("RF");
      if (Kel_DictKnown(fs, ef)) Kel_DictRemove(fs, ef);
      if (Kel_DictKnown(fs, rf)) Kel_DictRemove(fs, rf);
    }
  }
  return RemoveHeld(static_cast<uint32_t>(t), 0);
}

// ---- embedded files ----

bool VirusCheckRemoval::RemoveEmbedded(tagRemovalData* entry) {
  int32_t t = FindTarget(entry->object);
  if (t < 0) return false;
  uint32_t target = static_cast<uint32_t>(t);
  KelObj obj = fTargets[target].object;
  const uint32_t first = fTargets[target].firstSlot, end = first + fTargets[target].slotCount;
  // These holders are usually file specifications. A slot in an array has a null key, which
  // RemoveFromHolder does not need there.
  for (uint32_t i = first; i < end; ++i)
    RemoveFromHolder(fSlots[i].holder, fSlots[i].key, obj);
  fTargets[target].handled = true;
  auto* info = static_cast<tagEmbeddedRemovalInfo*>(entry->info);
  // Removes the whole /EmbeddedFiles entry, not one name in it. For further entries with the same
  // dictionary the key is already missing and nothing happens.
  if (info && Kel_GetType(info->nameDict) == KelDict &&
      Kel_DictKnown(info->nameDict, EmbeddedFiles_K))
    Kel_DictRemove(info->nameDict, EmbeddedFiles_K);
  return true;
}
