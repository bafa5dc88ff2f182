/*
 * Implements a reference-counted byte store behind one tagged word: the word points to the policy
 * while the store is empty, to a single block, or to the head of a chain of nodes. Handles share
 * blocks and chains, so edits go through PrepareForWrite or CreateStorage first, which give the
 * handle a copy of its own. A single block that cannot grow within the policy's limit turns into a
 * chain. Iterators carry the word, an offset and, for a chain, a node position; after an edit that
 * replaces or relinks memory they have to be made again from the offset.
 */
#include "talmmemstorage.h"

#include "talmexception.h"

#include <cstring>

namespace {

typedef TALMMemStorage::SingleBlockStorage SB;
typedef TALMMemStorage::NormalNodeHeader NH;
typedef TALMMemStorage::FirstNodeHeader FH;
typedef TALMMemStorage::StorageType Word;
typedef TALMMemStorageQuestionAnswerer QA;

constexpr uint32_t kSingleHdr = TALMMemStorage::kSingleHeaderSize;
constexpr uint32_t kFirstHdr = TALMMemStorage::kFirstHeaderSize;
static_assert(offsetof(FH, first) + sizeof(NH) == sizeof(FH),
              "the first node's data follows the chain head");

// The tag sits in the low bits of the pointer, so the pointer has to be masked before use and the
// blocks must be aligned enough to leave those bits zero.
uintptr_t tagOf(Word w) {
  return w & TALMMemStorage::kTagMask;
}
SB* single(Word w) {
  return reinterpret_cast<SB*>(w & ~uintptr_t(TALMMemStorage::kTagMask));
}
FH* chain(Word w) {
  return reinterpret_cast<FH*>(w & ~uintptr_t(TALMMemStorage::kTagMask));
}
QA* policyOf(Word w) {
  return reinterpret_cast<QA*>(w & ~uintptr_t(TALMMemStorage::kTagMask));
}
// Expects a pointer whose tag bits are clear; the tag is simply or-ed in.
Word tagged(const void* p, uintptr_t tag) {
  return reinterpret_cast<uintptr_t>(p) | tag;
}

uint32_t min3(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}
// Sizes are 32-bit, so a sum that would wrap is reported as a lack of memory before a buffer is
// sized from it.
uint32_t addChecked(uint32_t a, uint32_t b) {
  if (a > UINT32_MAX - b) throw TALMMemoryException();
  return a + b;
}
// For block requests: the policy caps them at a page anyway.
uint32_t addSaturated(uint32_t a, uint32_t b) {
  return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}
void copyBytes(void* to, const void* from, uint32_t n) {
  // Callers may pass a null pointer with n 0, which memcpy does not allow.
  if (n) std::memcpy(to, from, n);
}

// Answers an empty block with one reference, owned by the caller. The policy may grant any size
// from minimum up, so callers have to look at capacity and not assume they got wanted.
SB* newSingle(QA* p, uint32_t minimum, uint32_t wanted) {
  void* block = nullptr;
  uint32_t size = 0;
  p->GetNewNode(minimum, wanted, block, size);
  if (size < TALMMemStorage::kSingleMinimum) {
    p->ReleaseNode(block);
    throw TALMMemoryException();
  }
  SB* b = static_cast<SB*>(block);
  // Computed from the size granted, not the size asked for, so extra room is usable.
  b->capacity = size - kSingleHdr;
  b->length = 0;
  b->refCount = 1;
  b->policy = p;
  // The block holds its own reference to the policy, which destroySingle gives back.
  p->AddReference();
  return b;
}

void destroySingle(SB* b) {
  // The policy pointer is read out before its block is released, and the policy's reference is
  // dropped last because that may end the policy.
  QA* p = b->policy;
  p->ReleaseNode(b);
  p->ReleaseReference();
}

// The head and the first node share one allocation. The first node may therefore be empty but is
// never released on its own.
FH* newChain(QA* p, uint32_t wanted) {
  void* block = nullptr;
  uint32_t size = 0;
  p->GetNewNode(TALMMemStorage::kFirstMinimum, wanted, block, size);
  if (size < TALMMemStorage::kFirstMinimum) {
    p->ReleaseNode(block);
    throw TALMMemoryException();
  }
  FH* h = static_cast<FH*>(block);
  h->first.prev = h->first.next = nullptr;
  h->first.capacity = size - kFirstHdr;
  h->first.used = 0;
  h->last = &h->first;
  h->policy = p;
  h->refCount = 1;
  h->total = 0;
  p->AddReference();
  return h;
}

// Asks for room for all the remaining bytes but accepts less, so callers loop until nothing
// remains. The node comes back unlinked.
NH* newNode(QA* p, uint32_t remaining) {
  void* block = nullptr;
  uint32_t size = 0;
  p->GetNewNode(TALMMemStorage::kNodeMinimum, addSaturated(remaining, TALMMemStorage::kNodeMinimum),
                block, size);
  if (size < TALMMemStorage::kNodeMinimum) {
    p->ReleaseNode(block);
    throw TALMMemoryException();
  }
  NH* n = static_cast<NH*>(block);
  n->prev = n->next = nullptr;
  n->capacity = size - TALMMemStorage::kNodeHeaderSize;
  n->used = 0;
  return n;
}

void destroyChain(FH* h) {
  QA* p = h->policy;
  // Starts at the second node, since the first lies inside the head block and goes with it. Each
  // next pointer is read before its node is released.
  for (NH* n = h->first.next; n;) {
    NH* next = n->next;
    p->ReleaseNode(n);
    n = next;
  }
  p->ReleaseNode(h);
  p->ReleaseReference();
}

// Updates links and the last pointer only; the byte total is the caller's to keep.
void linkAfter(FH* h, NH* after, NH* n) {
  n->prev = after;
  n->next = after->next;
  if (after->next)
    after->next->prev = n;
  else
    h->last = n;
  after->next = n;
}

// Must not be given the first node: it has no predecessor to relink and no block of its own to
// release.
void unlink(FH* h, NH* n) {
  n->prev->next = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    h->last = n->prev;
  h->policy->ReleaseNode(n);
}

// Appends at the end of the chain. A failure while adding nodes keeps what was added so far.
void chainAppend(FH* h, const uint8_t* d, uint32_t n) {
  // Called for its overflow check alone, before a byte is written.
  addChecked(h->total, n);
  NH* last = h->last;
  // Spare room in the last node is used up first. With capacity 16 and 10 used, an append of 20
  // puts 6 bytes here and 14 in new nodes.
  uint32_t k = min3(last->capacity - last->used, n);
  copyBytes(last->data() + last->used, d, k);
  last->used += k;
  h->total += k;
  d += k;
  n -= k;
  while (n) {
    NH* node = newNode(h->policy, n);
    linkAfter(h, h->last, node);
    k = min3(node->capacity, n);
    copyBytes(node->data(), d, k);
    node->used = k;
    // The total moves together with used, so the chain is consistent if the next newNode throws.
    h->total += k;
    d += k;
    n -= k;
  }
}

// Removes the bytes [a, b); nodes other than the first that are left empty go back.
void chainRemove(FH* h, uint32_t a, uint32_t b) {
  uint32_t pos = 0;
  // With nodes of 10, 10 and 5 bytes, removing [8, 22) cuts 2 bytes from the first, unlinks the
  // second and cuts 2 from the third, leaving 8 + 3 = 11.
  for (NH* node = &h->first; node && pos < b;) {
    // Read now because unlink may release the node.
    NH* next = node->next;
    uint32_t start = pos, end = pos + node->used;
    if (end > a && start < b) {
      uint32_t from = (a > start ? a : start) - start;
      uint32_t to = (b < end ? b : end) - start;
      std::memmove(node->data() + from, node->data() + to, node->used - to);
      node->used -= to - from;
      h->total -= to - from;
      if (node->used == 0 && node != &h->first) unlink(h, node);
    }
    // Positions are those from before the removal, so the old end is carried on, not the shortened
    // one.
    pos = end;
    node = next;
  }
}

void chainGrow(FH* h, uint32_t n) {
  // Requires n to be at least the current total, or the subtraction would wrap.
  uint32_t need = n - h->total;
  NH* last = h->last;
  uint32_t k = min3(last->capacity - last->used, need);
  last->used += k;
  h->total += k;
  need -= k;
  while (need) {
    NH* node = newNode(h->policy, need);
    linkAfter(h, h->last, node);
    k = min3(node->capacity, need);
    node->used = k;
    h->total += k;
    need -= k;
  }
}

// Short-lived scratch space from the policy, given back when it goes.
struct Scratch {
  // Used when source bytes might be moved or overwritten by the edit that reads them.
  Scratch(QA* p, const void* from, uint32_t n) : policy(p) {
    uint32_t size = 0;
    p->GetTempSpace(n, block, size);
    copyBytes(block, from, n);
  }
  ~Scratch() {
    if (block) policy->ReleaseTempSpace(block);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const uint8_t* bytes() const { return static_cast<const uint8_t*>(block); }
  QA* policy;
  void* block = nullptr;
};

bool within(const void* p, const void* block, uint32_t size) {
  uintptr_t x = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(block);
  return x >= b && x < b + size;
}

// Whether p points into the bytes of the storage (which an edit could move under it).
bool pointsInto(Word w, const void* p) {
  if (!p) return false;
  if (tagOf(w) == TALMMemStorage::kTagSingle) {
    SB* b = single(w);
    // The whole block counts, header and unused capacity included, so a pointer just past the used
    // bytes is caught too.
    return within(p, b, kSingleHdr + b->capacity);
  }
  if (tagOf(w) == TALMMemStorage::kTagChain) {
    FH* h = chain(w);
    if (within(p, h, kFirstHdr + h->first.capacity)) return true;
    for (NH* n = h->first.next; n; n = n->next)
      if (within(p, n, TALMMemStorage::kNodeHeaderSize + n->capacity)) return true;
  }
  return false;
}

void addRef(Word w) {
  switch (tagOf(w)) {
  case TALMMemStorage::kTagSingle:
    ++single(w)->refCount;
    break;
  case TALMMemStorage::kTagChain:
    ++chain(w)->refCount;
    break;
  default:
    // An empty handle has no block, so it counts directly on the policy.
    policyOf(w)->AddReference();
    break;
  }
}

void releaseWord(Word w) {
  switch (tagOf(w)) {
  case TALMMemStorage::kTagSingle:
    SB::RemoveRef(single(w));
    break;
  case TALMMemStorage::kTagChain:
    FH::RemoveRef(chain(w));
    break;
  default:
    policyOf(w)->ReleaseReference();
    break;
  }
}

// Appends to a single block this handle alone owns. Answers the resulting word: the block
// itself, or a new block or chain (the old block then ended). On failure b is unchanged.
Word appendToOwnedSingle(SB* b, const uint8_t* d, uint32_t n) {
  // The cheap case: the block stays where it is, and so does the handle's word.
  if (b->GetSizeOfUnusedSpace() >= n) {
    copyBytes(b->GetWritePtr(), d, n);
    b->length += n;
    return tagged(b, TALMMemStorage::kTagSingle);
  }
  uint32_t total = addChecked(b->length, n);
  QA* p = b->policy;
  Word fresh;
  // The first test keeps adding the header from wrapping; the second lets the policy decide
  // between a larger block and a chain.
  if (total <= UINT32_MAX - kSingleHdr && p->CanAllocInSingleBlock(total + kSingleHdr)) {
    SB* nb = newSingle(p, total + kSingleHdr, total + kSingleHdr);
    copyBytes(nb->GetPtrToData(), b->GetPtrToData(), b->length);
    copyBytes(nb->GetPtrToData() + b->length, d, n);
    nb->length = total;
    fresh = tagged(nb, TALMMemStorage::kTagSingle);
  } else {
    FH* h = newChain(p, addSaturated(total, kFirstHdr));
    try {
      chainAppend(h, b->GetPtrToData(), b->length);
      chainAppend(h, d, n);
    } catch (...) {
      // The old block has not been touched yet, so ending the half-built chain restores the
      // starting state.
      destroyChain(h);
      throw;
    }
    fresh = tagged(h, TALMMemStorage::kTagChain);
  }
  // Comes after everything that can throw. From here on the caller must use only the returned
  // word.
  destroySingle(b);
  return fresh;
}

// Makes room for n bytes or the old length, whichever is larger: length 10 with n 100 asks for
// 100. The policy may grant less, in which case the append moves on to another block or a chain,
// so the clone of a single block can be a chain.
Word cloneSingle(SB* old, uint32_t n) {
  uint32_t want = old->length > n ? old->length : n;
  if (want < 4) want = 4;
  SB* nb = newSingle(old->policy, TALMMemStorage::kSingleMinimum, addSaturated(want, kSingleHdr));
  try {
    return appendToOwnedSingle(nb, old->GetPtrToData(), old->length);
  } catch (...) {
    // A failed append leaves nb intact, so it is still ours to destroy; a successful one has
    // already dealt with it.
    destroySingle(nb);
    throw;
  }
}

// Copies the bytes but not the node boundaries, so a node position in the old chain means nothing
// in the new one.
Word cloneChain(FH* old) {
  FH* h = newChain(old->policy, addSaturated(old->first.capacity, TALMMemStorage::kFirstMinimum));
  try {
    for (NH* n = &old->first; n; n = n->next)
      chainAppend(h, n->data(), n->used);
  } catch (...) {
    destroyChain(h);
    throw;
  }
  return tagged(h, TALMMemStorage::kTagChain);
}

// Moves a chain position off the end of a node that is not the last.
void normalize(NH*& node, uint32_t& inNode) {
  // Afterwards the position has bytes to read unless it is the end of the chain. The loop also
  // steps over a first node that removal has left empty.
  while (node && inNode == node->used && node->next) {
    node = node->next;
    inNode = 0;
  }
}

} // namespace

// ---- the records ----

void SB::RemoveRef(SB* block) {
  if (--block->refCount == 0) destroySingle(block);
}

void FH::RemoveRef(FH* head) {
  if (--head->refCount == 0) destroyChain(head);
}

NH* FH::GetNodeForOffset(uint32_t& value) {
  NH* node = &first;
  // An offset exactly at a node's end stays in that node: with 10 bytes in the first node, 10
  // answers that node with value 10. Callers that want the next node's start call normalize.
  while (value > node->used && node->next) {
    value -= node->used;
    node = node->next;
  }
  return node;
}

void FH::IncrementIterator(uint32_t k, uint32_t& offsetInNode, NH*& node, uint32_t& listOffset) {
  listOffset += k;
  offsetInNode += k;
  // Nodes of 10, 10 and 5 bytes, at 8 in the first, moved by 15: 23 becomes 13, then 3 in the
  // third node, which is list offset 23.
  while (offsetInNode > node->used && node->next) {
    offsetInNode -= node->used;
    node = node->next;
  }
  normalize(node, offsetInNode);
}

void FH::DecrementIterator(uint32_t k, uint32_t& offsetInNode, NH*& node, uint32_t& listOffset) {
  listOffset -= k;
  if (k <= offsetInNode) {
    offsetInNode -= k;
    return;
  }
  // What is left to go back counted from the end of the previous node. With nodes of 10, 10 and 5
  // bytes, offset 22 less 15 gives r = 13, then 3 in the first node, so the position is 10 - 3 =
  // 7.
  uint32_t r = k - offsetInNode;
  NH* back = node->prev;
  if (!back) { // before the start: outside the contract, kept from reading null
    offsetInNode = 0;
    return;
  }
  while (back->prev && r > back->used) {
    r -= back->used;
    back = back->prev;
  }
  node = back;
  offsetInNode = back->used - r;
  normalize(node, offsetInNode);
}

// ---- iterators ----

uint32_t TALMMemStorage::const_iterator::GetArrayOffset() const {
  // An iterator whose word holds no pointer belongs to no storage and answers 0.
  return (m_storage & ~uintptr_t(kTagMask)) ? m_data.offset : 0;
}

uint32_t TALMMemStorage::const_iterator::GetListOffset() const {
  return (m_storage & ~uintptr_t(kTagMask)) ? m_data.offset : 0;
}

void TALMMemStorage::const_iterator::Increment(uint32_t k) {
  if (tagOf(m_storage) != kTagChain) {
    // Outside a chain the offset is the entire position, and it is not checked against the length.
    m_data.offset += k;
    return;
  }
  FH::IncrementIterator(k, m_data.inNode, m_data.node, m_data.offset);
}

void TALMMemStorage::const_iterator::Decrement(uint32_t k) {
  if (tagOf(m_storage) != kTagChain) {
    m_data.offset -= k;
    return;
  }
  FH::DecrementIterator(k, m_data.inNode, m_data.node, m_data.offset);
}

uint8_t TALMMemStorage::const_iterator::operator*() const {
  if (tagOf(m_storage) == kTagSingle) return single(m_storage)->GetByte(m_data.offset);
  return *RunPointer();
}

// Points at the contiguous bytes from the position on, of which RunLength are readable. An empty
// storage answers null with length 0.
const uint8_t* TALMMemStorage::const_iterator::RunPointer() const {
  switch (tagOf(m_storage)) {
  case kTagSingle:
    return single(m_storage)->GetPtrToData() + m_data.offset;
  case kTagChain:
    return m_data.node->data() + m_data.inNode;
  default:
    return nullptr;
  }
}

uint32_t TALMMemStorage::const_iterator::RunLength() const {
  switch (tagOf(m_storage)) {
  case kTagSingle:
    return single(m_storage)->length - m_data.offset;
  case kTagChain:
    return m_data.node->used - m_data.inNode;
  default:
    return 0;
  }
}

// ---- the handle ----

TALMMemStorage::TALMMemStorage(const TALMRefcountPointer<TALMMemStorageQuestionAnswerer>& policy)
    : m_storage(tagged(policy.get(), kTagEmpty)) {
  if (!policy) throw TALMMemoryException();
  // The empty word counts as one reference to the policy; CreateStorage hands that role over to
  // the block.
  policy->AddReference();
}

TALMMemStorage::TALMMemStorage(const TALMMemStorage& other) : m_storage(other.m_storage) {
  addRef(m_storage);
}

TALMMemStorage& TALMMemStorage::operator=(const TALMMemStorage& other) {
  if (other.m_storage == m_storage) return *this;
  // The new word gets its reference first because ReplaceWith takes that reference over.
  addRef(other.m_storage);
  ReplaceWith(other.m_storage);
  return *this;
}

TALMMemStorage::~TALMMemStorage() {
  releaseWord(m_storage);
}

// Takes over the reference that fresh carries. The word is changed before the old one is released,
// so the handle never names a block that is being destroyed.
void TALMMemStorage::ReplaceWith(StorageType fresh) {
  StorageType old = m_storage;
  m_storage = fresh;
  releaseWord(old);
}

TALMMemStorageQuestionAnswerer* TALMMemStorage::GetAnswerer() const {
  switch (tagOf(m_storage)) {
  case kTagSingle:
    return single(m_storage)->policy;
  case kTagChain:
    return chain(m_storage)->policy;
  default:
    return policyOf(m_storage);
  }
}

uint32_t TALMMemStorage::GetRefCount() const {
  switch (tagOf(m_storage)) {
  case kTagSingle:
    return single(m_storage)->refCount;
  case kTagChain:
    return chain(m_storage)->refCount;
  default:
    // Shared use of the policy is not counted here, so an empty storage answers 0.
    return 0;
  }
}

uint32_t TALMMemStorage::GetCapacity() const {
  switch (tagOf(m_storage)) {
  case kTagSingle:
    return single(m_storage)->capacity;
  case kTagChain:
    // For a chain this is the room of the first node, not the sum over the nodes, so it can be
    // smaller than GetSize.
    return chain(m_storage)->first.capacity;
  default:
    return 0;
  }
}

uint32_t TALMMemStorage::GetNodeCount() const {
  if (tagOf(m_storage) == kTagSingle) return 1;
  if (tagOf(m_storage) != kTagChain) return 0;
  uint32_t n = 0;
  for (NH* node = &chain(m_storage)->first; node; node = node->next)
    ++n;
  return n;
}

uint32_t TALMMemStorage::GetSize() const {
  switch (tagOf(m_storage)) {
  case kTagSingle:
    return single(m_storage)->length;
  case kTagChain:
    return chain(m_storage)->total;
  default:
    return 0;
  }
}

TALMMemStorage::const_iterator TALMMemStorage::MakeIterator(uint32_t offset) const {
  if (offset > GetSize()) throw TALMRuntimeException();
  const_iterator it;
  it.m_storage = m_storage;
  it.m_data.offset = offset;
  if (tagOf(m_storage) == kTagChain) {
    FH* h = chain(m_storage);
    NH* node;
    uint32_t in = offset;
    // Positions in the last node (where appends and their readers work) need no walk.
    uint32_t lastStart = h->total - h->last->used;
    // With 25 bytes in total and 5 in the last node, offsets from 20 on land in the last node: 22
    // gives position 2.
    if (offset >= lastStart) {
      node = h->last;
      in = offset - lastStart;
    } else {
      node = h->GetNodeForOffset(in);
    }
    // An offset on a node boundary is moved to the start of the next node, so RunLength is not 0
    // before the end.
    normalize(node, in);
    it.m_data.node = node;
    it.m_data.inNode = in;
  }
  return it;
}

TALMMemStorage::iterator TALMMemStorage::IteratorAt(uint32_t offset) {
  iterator it;
  static_cast<const_iterator&>(it) = MakeIterator(offset);
  return it;
}

TALMMemStorage::const_iterator TALMMemStorage::IteratorAt(uint32_t offset) const {
  return MakeIterator(offset);
}

TALMMemStorage::iterator TALMMemStorage::begin() {
  // A writable iterator must not reach bytes shared with another handle, so the sharing ends here.
  // Iterators made earlier may then still refer to the old block.
  PrepareForWrite(0);
  return IteratorAt(0);
}

TALMMemStorage::iterator TALMMemStorage::end() {
  PrepareForWrite(0);
  return IteratorAt(GetSize());
}

TALMMemStorage::const_iterator TALMMemStorage::begin() const {
  return MakeIterator(0);
}

TALMMemStorage::const_iterator TALMMemStorage::end() const {
  return MakeIterator(GetSize());
}

void TALMMemStorage::GetData(uint32_t offset, void* buffer, uint32_t n) const {
  // The subtraction comes after the offset check, so a large n cannot wrap past the test.
  if (offset > GetSize() || n > GetSize() - offset) throw TALMRuntimeException();
  if (n == 0) return;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const_iterator it = MakeIterator(offset);
  while (n) {
    uint32_t k = min3(it.RunLength(), n);
    copyBytes(out, it.RunPointer(), k);
    out += k;
    n -= k;
    it.Increment(k);
  }
}

void TALMMemStorage::CreateStorage(uint32_t n) {
  // A storage that already has a block or chain is left alone, whatever its capacity.
  if (!IsEmpty()) return;
  QA* p = policyOf(m_storage);
  // If this throws, the handle is still a valid empty one. Even n = 0 asks for room for 4 bytes.
  SB* b = newSingle(p, kSingleMinimum, addSaturated(n < 4 ? 4 : n, kSingleHdr));
  m_storage = tagged(b, kTagSingle);
  // The block now holds its own reference to the policy, so the one held by the empty word is
  // given back.
  p->ReleaseReference();
}

// A chain is left as it is, since its appends add nodes when needed.
void TALMMemStorage::ReserveSpace(uint32_t n) {
  if (IsEmpty())
    CreateStorage(n);
  else if (IsSingleBlock())
    PrepareForWrite(n);
}

// Gives this handle sole ownership before an edit. A single block is also replaced when its
// capacity is below n; a chain ignores n, and an empty storage stays empty. The clone is finished
// before the old word is released, so a throw changes nothing.
void TALMMemStorage::PrepareForWrite(uint32_t n) {
  if (IsSingleBlock()) {
    SB* b = single(m_storage);
    if (b->AmOwner() && b->capacity >= n) return;
    ReplaceWith(cloneSingle(b, n));
  } else if (IsChain()) {
    if (chain(m_storage)->refCount == 1) return;
    ReplaceWith(cloneChain(chain(m_storage)));
  }
}

void TALMMemStorage::PrepareForWrite(iterator& it, uint32_t n) {
  StorageType before = m_storage;
  uint32_t offset = it.Offset();
  PrepareForWrite(n);
  // A changed word means the iterator's node pointer belongs to the old memory; the offset carries
  // over because the content is the same.
  if (m_storage != before) it = IteratorAt(offset);
}

void TALMMemStorage::PrepareForWrite(iterator& it1, iterator& it2, uint32_t n) {
  StorageType before = m_storage;
  uint32_t o1 = it1.Offset(), o2 = it2.Offset();
  PrepareForWrite(n);
  if (m_storage != before) {
    it1 = IteratorAt(o1);
    it2 = IteratorAt(o2);
  }
}

void TALMMemStorage::SetLength(uint32_t n) {
  if (IsEmpty())
    CreateStorage(n);
  else
    PrepareForWrite(0);
  // Tested again rather than assumed, since cloning a shared single block may have produced a
  // chain.
  if (IsChain()) {
    FH* h = chain(m_storage);
    if (n < h->total)
      chainRemove(h, n, h->total);
    else
      chainGrow(h, n);
    return;
  }
  SB* b = single(m_storage);
  if (n <= b->length || n <= b->capacity) {
    // Within the capacity a change of length, either way, moves no bytes.
    b->length = n;
    return;
  }
  QA* p = b->policy;
  if (n <= UINT32_MAX - kSingleHdr && p->CanAllocInSingleBlock(n + kSingleHdr)) {
    SB* nb = newSingle(p, n + kSingleHdr, n + kSingleHdr);
    copyBytes(nb->GetPtrToData(), b->GetPtrToData(), b->length);
    nb->length = n;
    ReplaceWith(tagged(nb, kTagSingle));
    return;
  }
  // The old bytes go in first and chainGrow adds the difference. The handle switches only once
  // both have succeeded.
  FH* h = newChain(p, addSaturated(n, kFirstHdr));
  try {
    chainAppend(h, b->GetPtrToData(), b->length);
    chainGrow(h, n);
  } catch (...) {
    destroyChain(h);
    throw;
  }
  ReplaceWith(tagged(h, kTagChain));
}

void TALMMemStorage::Truncate(uint32_t n) {
  if (GetSize() <= n) return;
  PrepareForWrite(n);
  PrepareForWrite(0);
  if (IsSingleBlock())
    single(m_storage)->length = n;
  else
    chainRemove(chain(m_storage), n, chain(m_storage)->total);
}

// The storage must not be empty and must be owned by this handle alone, which the callers arrange
// through CreateStorage or PrepareForWrite. The word is assigned directly because
// appendToOwnedSingle has already ended a replaced block; ReplaceWith would release it a second
// time.
void TALMMemStorage::SingleAppend(const uint8_t* d, uint32_t n) {
  if (IsSingleBlock())
    m_storage = appendToOwnedSingle(single(m_storage), d, n);
  else
    chainAppend(chain(m_storage), d, n);
}

void TALMMemStorage::AppendData(const void* data, uint32_t n) {
  if (n && !data) throw TALMRuntimeException();
  // Growing may free the very block data points into, so such bytes are copied out and the call
  // starts again with the copy.
  if (pointsInto(m_storage, data)) {
    Scratch copy(GetAnswerer(), data, n);
    AppendData(copy.bytes(), n);
    return;
  }
  // Checked before the storage is detached or created, so an oversized append leaves the handle
  // untouched.
  addChecked(GetSize(), n);
  if (IsEmpty())
    CreateStorage(n);
  else
    PrepareForWrite(0);
  SingleAppend(static_cast<const uint8_t*>(data), n);
}

// Hands the bytes between two iterators of one storage to f, run by run, so f must cope with
// several calls. An empty range calls nothing, and iterators of different storages are refused.
template <class F>
void TALMMemStorage::WithRange(const_iterator first, const_iterator last, F&& f) {
  if (first.GetStorage() != last.GetStorage() || last.Offset() < first.Offset())
    throw TALMRuntimeException();
  uint32_t n = last.Offset() - first.Offset();
  if (n == 0) return;
  uintptr_t mask = ~uintptr_t(kTagMask);
  if ((first.GetStorage() & mask) == (m_storage & mask)) {
    // The range is this storage's own bytes, which the edit may move: copy them first.
    void* block = nullptr;
    uint32_t size = 0;
    QA* p = GetAnswerer();
    p->GetTempSpace(n, block, size);
    try {
      GetData(first.Offset(), block, n);
      f(static_cast<const uint8_t*>(block), n);
    } catch (...) {
      p->ReleaseTempSpace(block);
      throw;
    }
    p->ReleaseTempSpace(block);
    return;
  }
  const_iterator it = first;
  while (n) {
    uint32_t k = min3(it.RunLength(), n);
    f(it.RunPointer(), k);
    it.Increment(k);
    n -= k;
  }
}

// If the range lies in a block shared with this handle, PrepareForWrite moves this handle to a
// copy while the other owner keeps the old block alive, so the range stays readable.
void TALMMemStorage::AppendData(const_iterator first, const_iterator last) {
  if (IsEmpty())
    CreateStorage(64);
  else
    PrepareForWrite(0);
  WithRange(first, last, [&](const uint8_t* d, uint32_t n) { AppendData(d, n); });
}

TALMMemStorage::iterator TALMMemStorage::InsertData(iterator pos, const void* data, uint32_t n) {
  if (n && !data) throw TALMRuntimeException();
  // In an empty storage the iterator is not consulted, as 0 is the one possible position.
  uint32_t at = IsEmpty() ? 0 : pos.Offset();
  if (at > GetSize()) throw TALMRuntimeException();
  if (pointsInto(m_storage, data)) {
    Scratch copy(GetAnswerer(), data, n);
    return InsertData(IteratorAt(at), copy.bytes(), n);
  }
  addChecked(GetSize(), n);
  if (IsEmpty())
    CreateStorage(n);
  else
    PrepareForWrite(0);
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (IsSingleBlock()) {
    SB* b = single(m_storage);
    uint32_t tail = b->length - at;
    if (b->GetSizeOfUnusedSpace() >= n) {
      // The tail has to move before the new bytes overwrite it. Inserting 3 bytes at 2 in a block
      // of 6 moves the 4 bytes at 2 to 5.
      std::memmove(b->GetPtrToData() + at + n, b->GetPtrToData() + at, tail);
      copyBytes(b->GetPtrToData() + at, d, n);
      b->length += n;
      return IteratorAt(at);
    }
    uint32_t total = b->length + n;
    QA* p = b->policy;
    if (total <= UINT32_MAX - kSingleHdr && p->CanAllocInSingleBlock(total + kSingleHdr)) {
      SB* nb = newSingle(p, total + kSingleHdr, total + kSingleHdr);
      copyBytes(nb->GetPtrToData(), b->GetPtrToData(), at);
      copyBytes(nb->GetPtrToData() + at, d, n);
      copyBytes(nb->GetPtrToData() + at + n, b->GetPtrToData() + at, tail);
      nb->length = total;
      // The old block is read until here and released by this call.
      ReplaceWith(tagged(nb, kTagSingle));
    } else {
      FH* h = newChain(p, addSaturated(total, kFirstHdr));
      try {
        chainAppend(h, b->GetPtrToData(), at);
        chainAppend(h, d, n);
        chainAppend(h, b->GetPtrToData() + at, tail);
      } catch (...) {
        destroyChain(h);
        throw;
      }
      ReplaceWith(tagged(h, kTagChain));
    }
    return IteratorAt(at);
  }

  FH* h = chain(m_storage);
  const_iterator where = MakeIterator(at);
  NH* node = where.m_data.node;
  uint32_t in = where.m_data.inNode;
  uint32_t tail = node->used - in;
  // The edit stays within this node when the new bytes and the tail fit in its room behind the
  // position.
  if (node->capacity - in >= tail + n) {
    std::memmove(node->data() + in + n, node->data() + in, tail);
    copyBytes(node->data() + in, d, n);
    node->used += n;
    h->total += n;
    return IteratorAt(at);
  }
  // The new bytes and then the old tail fill the rest of this node and new nodes linked
  // after it. Everything that can fail is had first, so a failure changes nothing.
  Scratch saved(h->policy, node->data() + in, tail);
  // With capacity 16, 10 used, position 4 and n 20, the tail is 6 and the room 12, so 26 - 12 = 14
  // bytes need new nodes.
  uint32_t need = tail + n - (node->capacity - in);
  NH* firstNew = nullptr;
  NH* lastNew = nullptr;
  try {
    // The sum of capacities is 64-bit so it cannot wrap. The loop stops at the first node that
    // covers the need, so each new node receives at least one byte.
    for (uint64_t got = 0; got < need;) {
      NH* x = newNode(h->policy, static_cast<uint32_t>(need - got));
      x->prev = lastNew;
      if (lastNew)
        lastNew->next = x;
      else
        firstNew = x;
      lastNew = x;
      got += x->capacity;
    }
  } catch (...) {
    // The new nodes are not in the chain yet and are only linked to each other, so they go
    // straight back to the policy.
    for (NH* x = firstNew; x;) {
      NH* next = x->next;
      h->policy->ReleaseNode(x);
      x = next;
    }
    throw;
  }
  lastNew->next = node->next;
  if (node->next)
    node->next->prev = lastNew;
  else
    h->last = lastNew;
  node->next = firstNew;
  firstNew->prev = node;
  // Cuts the node at the insertion point; the tail bytes it gives up are already in saved.
  node->used = in;
  NH* cur = node;
  auto put = [&](const uint8_t* src, uint32_t len) {
    while (len) {
      // There is a next node whenever bytes remain, because the new nodes were sized to hold them
      // all.
      if (cur->used == cur->capacity) cur = cur->next;
      uint32_t k = min3(cur->capacity - cur->used, len);
      copyBytes(cur->data() + cur->used, src, k);
      cur->used += k;
      src += k;
      len -= k;
    }
  };
  put(d, n);
  put(saved.bytes(), tail);
  // Only n is added, since the tail was already part of the total.
  h->total += n;
  return IteratorAt(at);
}

TALMMemStorage::iterator TALMMemStorage::InsertData(iterator pos, const_iterator first,
                                                    const_iterator last) {
  uint32_t at = IsEmpty() ? 0 : pos.Offset();
  if (IsEmpty())
    CreateStorage(64);
  else
    PrepareForWrite(0);
  uint32_t start = at;
  WithRange(first, last, [&](const uint8_t* d, uint32_t n) {
    // The iterator is made anew for each run because the previous insertion may have moved the
    // block or split a node.
    InsertData(IteratorAt(at), d, n);
    at += n;
  });
  return IteratorAt(start);
}

TALMMemStorage::iterator TALMMemStorage::OverWriteDataWithAppend(iterator pos, const void* data,
                                                                 uint32_t n) {
  if (n && !data) throw TALMRuntimeException();
  if (IsEmpty()) {
    AppendData(data, n);
    return end();
  }
  uint32_t at = pos.Offset();
  if (at > GetSize()) throw TALMRuntimeException();
  if (pointsInto(m_storage, data)) {
    Scratch copy(GetAnswerer(), data, n);
    return OverWriteDataWithAppend(IteratorAt(at), copy.bytes(), n);
  }
  StorageType before = m_storage;
  PrepareForWrite(0);
  // Made again when detaching replaced the memory or when pos came from another word.
  if (m_storage != before || pos.GetStorage() != m_storage) pos = IteratorAt(at);
  const uint8_t* d = static_cast<const uint8_t*>(data);
  // Overwrites up to the end and appends the rest: with size 10, position 8 and n 5, 2 bytes are
  // replaced and 3 added, and the answer is position 13.
  uint32_t m = min3(n, GetSize() - at);
  if (IsSingleBlock()) {
    copyBytes(single(m_storage)->GetPtrToData() + at, d, m);
    pos.m_data.offset = at + m;
  } else {
    uint32_t left = m;
    const uint8_t* src = d;
    while (left) {
      uint32_t k = min3(pos.RunLength(), left);
      copyBytes(pos.WritePointer(), src, k);
      src += k;
      left -= k;
      pos.Increment(k);
    }
  }
  if (m == n) return pos;
  SingleAppend(d + m, n - m);
  return IteratorAt(GetSize());
}

TALMMemStorage::iterator TALMMemStorage::OverWriteDataWithAppend(iterator pos, const_iterator first,
                                                                 const_iterator last) {
  uint32_t at = IsEmpty() ? 0 : pos.Offset();
  WithRange(first, last, [&](const uint8_t* d, uint32_t n) {
    // Continues from the offset, not the returned iterator, because at also has to serve as the
    // final result.
    OverWriteDataWithAppend(IteratorAt(at), d, n);
    at += n;
  });
  return IteratorAt(at);
}

TALMMemStorage::iterator TALMMemStorage::OverWriteData(iterator pos, const_iterator first,
                                                       const_iterator last) {
  uint32_t at = IsEmpty() ? 0 : pos.Offset();
  // The range has to fit in the existing bytes, so the call below never appends: with size 10 and
  // position 8, a range of 3 bytes throws.
  if (last.Offset() < first.Offset() || at > GetSize() ||
      last.Offset() - first.Offset() > GetSize() - at)
    throw TALMRuntimeException();
  return OverWriteDataWithAppend(pos, first, last);
}

TALMMemStorage::iterator TALMMemStorage::OverWriteByte(iterator pos, uint8_t b) {
  if (IsEmpty() || pos.Offset() >= GetSize()) throw TALMRuntimeException();
  return OverWriteDataWithAppend(pos, &b, 1);
}

TALMMemStorage::iterator TALMMemStorage::RemoveData(iterator first, iterator last) {
  // Offsets are taken before PrepareForWrite, which may replace the memory both iterators refer
  // to.
  uint32_t a = first.Offset(), b = last.Offset();
  if (a > b || b > GetSize()) throw TALMRuntimeException();
  if (a == b || IsEmpty()) return IteratorAt(a);
  PrepareForWrite(0);
  if (IsSingleBlock()) {
    SB* s = single(m_storage);
    std::memmove(s->GetPtrToData() + a, s->GetPtrToData() + b, s->length - b);
    s->length -= b - a;
  } else {
    chainRemove(chain(m_storage), a, b);
  }
  return IteratorAt(a);
}

namespace {
// memcmp of k bytes of the storage from offset against d, across nodes.
int compareRuns(TALMMemStorage::const_iterator it, const uint8_t* d, uint32_t k) {
  // At least k bytes must remain from it on; at the end of the storage the run would be 0 and the
  // loop would not advance.
  while (k) {
    uint32_t run = min3(it.RunLength(), k);
    int r = std::memcmp(it.RunPointer(), d, run);
    if (r) return r;
    d += run;
    k -= run;
    it.Increment(run);
  }
  return 0;
}
} // namespace

// A prefix test: 0 means the n bytes match at this position, even if the storage goes on after
// them. Fewer than n remaining bytes with no difference among them give -1.
int TALMMemStorage::ComparePartOfData(const_iterator at, const void* data, uint32_t n) const {
  uint32_t size = GetSize();
  uint32_t remaining = at.Offset() <= size ? size - at.Offset() : 0;
  uint32_t k = min3(remaining, n);
  if (k) {
    int r = compareRuns(MakeIterator(at.Offset()), static_cast<const uint8_t*>(data), k);
    if (r) return r;
  }
  return remaining < n ? -1 : 0;
}

int TALMMemStorage::CompareData(const_iterator at, const void* data, uint32_t n) const {
  if (IsEmpty()) return n ? -1 : 0;
  uint32_t size = GetSize();
  uint32_t remaining = at.Offset() <= size ? size - at.Offset() : 0;
  uint32_t k = min3(remaining, n);
  if (k) {
    int r = compareRuns(MakeIterator(at.Offset()), static_cast<const uint8_t*>(data), k);
    if (r) return r;
  }
  // A single block answers the difference in length where a chain answers 1 or -1: 5 bytes against
  // an equal 3 give 2 here. Callers should go by the sign.
  if (IsSingleBlock()) return static_cast<int32_t>(remaining - n);
  if (remaining < n) return -1;
  return remaining > n ? 1 : 0;
}

int TALMMemStorage::CompareData(const_iterator at, const_iterator first,
                                const_iterator last) const {
  if (last.Offset() < first.Offset()) throw TALMRuntimeException();
  uint32_t pos = at.Offset();
  uint32_t size = GetSize();
  uint32_t n = last.Offset() - first.Offset();
  const_iterator src = first;
  while (n) {
    uint32_t remaining = pos <= size ? size - pos : 0;
    if (remaining == 0) return -1;
    // Each step covers bytes contiguous in the source and present here; ComparePartOfData deals
    // with node boundaries on this side.
    uint32_t k = min3(min3(src.RunLength(), n), remaining);
    int r = ComparePartOfData(MakeIterator(pos), src.RunPointer(), k);
    if (r) return r;
    pos += k;
    n -= k;
    src.Increment(k);
  }
  // The range matched completely, so only bytes left over in this storage can make a difference.
  // An empty range therefore answers 1 unless the position is at the end.
  return pos < size ? 1 : 0;
}

uint32_t TALMMemStorage::HashData(HashFunc hash, void* clientData) const {
  uint32_t size = GetSize();
  if (size == 0 || !hash) return 0;
  uint32_t result = 0;
  const_iterator it = MakeIterator(0);
  for (uint32_t done = 0; done < size;) {
    uint32_t k = it.RunLength();
    if (k == 0) {
      it.Increment(0);
      if (it.RunLength() == 0) break;
      continue;
    }
    done += k;
    // Each call's result replaces the one before, so a hash over several nodes has to carry its
    // state in clientData and finish when the third argument is true.
    result = hash(it.RunPointer(), k, done == size, clientData);
    it.Increment(k);
  }
  return result;
}

// Checks the rules the chain edits keep: back links match, no node is overfilled, only the first
// node may be empty, and last and total agree with the walk.
bool TALMMemStorage::VerifyList() const {
  if (!IsChain()) return true;
  FH* h = chain(m_storage);
  uint32_t total = 0;
  NH* prev = nullptr;
  for (NH* n = &h->first; n; n = n->next) {
    if (n->prev != prev || n->used > n->capacity) return false;
    if (n != &h->first && n->used == 0) return false;
    total += n->used;
    prev = n;
  }
  return prev == h->last && total == h->total;
}
