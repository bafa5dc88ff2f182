/*
 * Estimates how many bytes of a PDF file the objects of each row take, and turns the estimates
 * into counts and percentages of the file size. ObjFound picks a row and a key list by type and
 * starts KelObjectAuditSpace, a state machine that walks the object with its own stack instead of
 * recursion. Two hash tables remember what was charged, so a shared object is paid for once across
 * calls. PostProcess adds what belongs to the file as a whole and must come before GetCounts,
 * which scales the rows to the file size. A failed constructor leaves null members, so IsValid
 * comes before all of these.
 */
#include "plugin/agents/spaceaudit/SpaceAuditAgent.h"

#include "plugin/agents/spaceaudit/SpaceAuditAtomLists.h"
#include "plugin/agents/spaceaudit/SpaceAuditUI.h"
#include "plugin/agents/spaceaudit/SpaceAuditXRef.h"
#include "plugin/framework/frelterhft.h"
#include "plugin/framework/genhash.h"
#include "plugin/framework/genstcka.h"
#include "plugin/framework/kelhash.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miChars.h"

#include <cmath>
#include <algorithm>
#include <cstring>

const tagPDFObjType* const SpaceAuditAgent::s_hAgentObjects = pSpaceAuditAgentObjects;
// Shared by all agents: the first one that gets through its allocations links the static key lists
// and clears this. An agent that fails earlier leaves it set for the next.
uint16_t SpaceAuditAgent::s_bDoAtomListInit = 1;
static_assert(iNumSpaceAuditAgentObjects == SpaceAuditAgent::s_iNumAgentObjects,
              "the agent record names 137 types");
static_assert(iNumAtomsInList == SpaceAuditAgent::s_iNumAgentObjects,
              "every type of the record has its key list");

const uint32_t iNumDocInfoDictAtoms =
    sizeof(s_gDocInfoDictAtomList) / sizeof(s_gDocInfoDictAtomList[0]);

namespace {

const uint32_t kChildVectorCapacity = 100;
const unsigned short kDirectTableBuckets = 16057;
const uint32_t kStackCapacity = 10;
// Limits both what PostProcess reads from the start of the file and the buffer it is parsed in.
const uint32_t kHeaderBytes = 1024;

// A record of the audit stack.
struct AuditRecord {
  // While a record waits in the spare chain, its first bytes hold the link to the next spare and
  // overwrite this field.
  KelObj obj;
  uint32_t index;
  uint32_t count;
  _t_SpaceAuditAtomData* list;
  _t_ObjectAuditState state;
  // Owned by the record while it is on the stack; a pop hands it back to the cursor, and
  // ClearObjectAuditStack deletes it.
  SAVector* pending;
};

// A record of the key-list stack.
struct KeySearchRecord {
  // Where the outer list goes on once the included list is used up, that is, the entry after the
  // include.
  uint32_t next;
  uint32_t count;
  _t_SpaceAuditAtomData* list;
};

// The clients of the two Kel 4 procedures.
struct Collector {
  SAVector* vector;
  // Set for arrays, where only the first argument of the enumeration is kept. For dictionaries
  // both key and value are collected.
  uint16_t elementsOnly;
};
struct Counter {
  SAVector* vector;
  SpaceAuditAgent* agent;
  uint32_t* total;
  uint16_t line;
  uint16_t array;
  uint16_t compressed;
  uint32_t row;
  // Array elements seen so far, so that the first number is charged no separator.
  uint32_t elements;
};

bool isScalar(KelType k) {
  // A range test that relies on the order of the enumeration: a kind placed between KelNull and
  // KelString counts as a scalar.
  return k >= KelNull && k <= KelString;
}
bool isContainer(KelType k) {
  return k == KelDict || k == KelArray || k == KelStream;
}

// Adds in 64 bits and clips the result, so counts stick at the top instead of wrapping: 4294967290
// + 10 gives 4294967295, not 4.
uint32_t saturatedAdd(uint32_t a, uint64_t b) {
  uint64_t s = a + b;
  return s > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(s);
}

} // namespace

// Counts decimal digits: 0 gives 1, 999 gives 3 and 1000 gives 4. The limit is 64 bits wide
// because it reaches 10000000000 for a ten-digit number, which 32 bits cannot hold.
uint32_t SpaceAuditDigits(uint32_t n) {
  uint32_t d = 1;
  for (uint64_t limit = 10; d < 10 && n >= limit; limit *= 10)
    ++d;
  return d;
}

// ---------------------------------------------------------------- the key lists

void SpaceAuditInitToWalkAtoms() {
  // Each link names a list, a key and a sublist, and the first entry with that key gets the
  // sublist. A key that the list lacks is passed over silently.
  for (uint32_t i = 0; i < iNumAtomListsToInit; ++i) {
    const _t_SpaceAuditAtomListInit& link = pSpaceAuditAtomListInits[i];
    for (uint32_t j = 0; j < link.count; ++j)
      if (miStrcmp(link.list[j].key, link.key) == 0) {
        link.list[j].subCount = link.subCount;
        link.list[j].subList = link.subList;
        break;
      }
  }
}

// An unknown type answers 0 and leaves the list argument untouched, so the caller must set it to
// null beforehand.
uint32_t SpaceAuditAgent::GetAtomListFromPDFObjType(tagPDFObjType type,
                                                    _t_SpaceAuditAtomData*& list) {
  for (uint32_t i = 0; i < iNumAtomsInList; ++i)
    if (pSpaceAuditAtomsList[i].type == type) {
      list = pSpaceAuditAtomsList[i].list;
      return pSpaceAuditAtomsList[i].count;
    }
  return 0;
}

// ---------------------------------------------------------------- stacks

LSBool PushObjectAuditState(GenericStack* stack, KelObj* obj, _t_ObjectAuditState state,
                            uint32_t index, uint32_t count, _t_SpaceAuditAtomData* list,
                            SAVector* pending, void** spare) {
  AuditRecord* r = nullptr;
  // A spare record is reused before a new one is allocated. Its link becomes the head of the chain
  // before the fields are written over it. The chain saves an allocation for each nested object.
  if (spare && *spare) {
    r = static_cast<AuditRecord*>(*spare);
    *spare = *static_cast<void**>(*spare);
  } else {
    r = static_cast<AuditRecord*>(LudoSupport_Malloc(sizeof(AuditRecord)));
  }
  if (!r) Core_Raise(LSErrNoMemory);
  r->obj = *obj;
  r->index = index;
  r->count = count;
  r->list = list;
  r->state = state;
  r->pending = pending;
  // A refused push frees the record but not the pending vector, which still belongs to the
  // caller's cursor. Lack of memory for the record itself raises instead of answering 0.
  if (!stack->Push(r)) {
    LudoSupport_Free(r);
    return 0;
  }
  return 1;
}

LSBool PopObjectAuditState(GenericStack* stack, KelObj& obj, _t_ObjectAuditState& state,
                           uint32_t& index, uint32_t& count, _t_SpaceAuditAtomData*& list,
                           SAVector*& pending, void** spare) {
  void* item = nullptr;
  // On an empty stack the outputs keep their values and the answer is 0, which is how
  // AuditNextPending learns that the walk is over.
  if (!stack->Pop(&item)) return 0;
  AuditRecord* r = static_cast<AuditRecord*>(item);
  // The fields are copied out first, because the chain's link is then written over the start of
  // the record.
  obj = r->obj;
  state = r->state;
  index = r->index;
  count = r->count;
  list = r->list;
  pending = r->pending;
  if (spare) {
    static_assert(sizeof(AuditRecord) >= sizeof(void*), "a record holds the chain's link");
    *static_cast<void**>(item) = *spare;
    *spare = item;
  } else {
    LudoSupport_Free(r);
  }
  return 1;
}

void FreeAuditRecords(void** spare) {
  while (*spare) {
    // The link lies inside the record, so it is read before the record is freed.
    void* next = *static_cast<void**>(*spare);
    LudoSupport_Free(*spare);
    *spare = next;
  }
}

// Needed after a raise, when parents are still waiting on the stack. The pending vectors hang on
// the records and would be lost if only the records were freed.
void ClearObjectAuditStack(GenericStack* stack) {
  void* item = nullptr;
  while (stack->Pop(&item)) {
    AuditRecord* r = static_cast<AuditRecord*>(item);
    delete r->pending;
    LudoSupport_Free(r);
  }
}

LSBool PushAtomListEnumState(GenericStack* stack, uint32_t index, uint32_t count,
                             _t_SpaceAuditAtomData* list) {
  KeySearchRecord* r = static_cast<KeySearchRecord*>(LScalloc(1, sizeof(KeySearchRecord)));
  if (!r) return 0;
  r->next = index;
  r->count = count;
  r->list = list;
  if (!stack->Push(r)) {
    LudoSupport_Free(r);
    return 0;
  }
  return 1;
}

LSBool PopAtomListEnumState(GenericStack* stack, uint32_t& index, uint32_t& count,
                            _t_SpaceAuditAtomData*& list) {
  void* item = nullptr;
  if (!stack->Pop(&item)) return 0;
  KeySearchRecord* r = static_cast<KeySearchRecord*>(item);
  index = r->next;
  count = r->count;
  list = r->list;
  LudoSupport_Free(r);
  return 1;
}

// A search that finds its key inside an included list leaves the outer lists on the stack, so this
// runs after every scan; otherwise the next search would go on in stale lists.
void ClearAtomListEnumStack(GenericStack* stack) {
  void* item = nullptr;
  while (stack->Pop(&item))
    LudoSupport_Free(item);
}

// ---------------------------------------------------------------- the agent

SpaceAuditAgent::SpaceAuditAgent(PDDoc doc, LSBool showResults)
    : fFirstChildVector(nullptr), fSecondChildVector(nullptr), fCountedIndirects(nullptr),
      fCountedDirects(nullptr), fAuditStack(nullptr), fKeyListStack(nullptr), fByteCounts(nullptr),
      fCompressedCounts(nullptr), fShowResults(0), fCountsFinal(0), fDoc(nullptr), fCur(),
      fAuditTotal(0) {
  SetTypes(s_hAgentObjects, s_iNumAgentObjects, 1);
  MI_DURING
  fFirstChildVector = SAVector::New(kChildVectorCapacity);
  fSecondChildVector = SAVector::New(kChildVectorCapacity);
  // Both tables have a bucket for each object of the document, so their chains stay short
  // at any size (every comparison in a chain is a host call).
  int32_t objects = CoreTool_ObjectCount(PDModel_DocGetKelDoc(doc));
  // The counted objects' keys live in the tables' own node blocks (the tables only grow).
  fCountedIndirects = new KelObjHashTable(GenericHashTable::WideBucketCountFor(objects), nullptr);
  fCountedIndirects->UseInlineKeys(sizeof(KelObj));
  // The maximum keeps this table at kDirectTableBuckets or more, even when the object count of the
  // document asks for fewer.
  fCountedDirects = new GenericHashTable(
      std::max(uint32_t(kDirectTableBuckets), GenericHashTable::WideBucketCountFor(objects)),
      SpaceAuditAgentWideHash, SpaceAuditAgentHashCmp, nullptr);
  fCountedDirects->UseInlineKeys(sizeof(KelObj));
  // The audit stack is read by index when an indirect ancestor is looked for, so it needs the
  // indexed kind. The key-list stack is only pushed and popped.
  fAuditStack = new IndexedStack(kStackCapacity);
  fKeyListStack = new GenericStack(kStackCapacity);
  fByteCounts = static_cast<uint32_t*>(LSSureCalloc(kSANumCounts, sizeof(uint32_t)));
  fCompressedCounts = static_cast<uint32_t*>(LSSureCalloc(kSANumCounts, sizeof(uint32_t)));
  // Set after the allocations: if one of them raises, fShowResults stays 0 and fDoc null, so
  // DisplayResults does nothing and IsValid answers false.
  fShowResults = showResults;
  fDoc = doc;
  if (s_bDoAtomListInit == 1) {
    SpaceAuditInitToWalkAtoms();
    s_bDoAtomListInit = 0;
  }
  MI_HANDLER
  // What was not made stays null: IsValid answers false.
  MI_END_HANDLER
}

SpaceAuditAgent::~SpaceAuditAgent() {
  FreeMemory();
  LSIfNotNullFree(fByteCounts);
  LSIfNotNullFree(fCompressedCounts);
}

// Frees what the walk needs but keeps both count arrays, so GetCounts still works afterwards,
// while ObjFound would find its tables gone. Each pointer is set to null, so the destructor can
// call this again after an earlier call.
void SpaceAuditAgent::FreeMemory() {
  delete fCountedIndirects;
  fCountedIndirects = nullptr;
  delete fCountedDirects;
  fCountedDirects = nullptr;
  if (fAuditStack) ClearObjectAuditStack(fAuditStack);
  delete fAuditStack;
  fAuditStack = nullptr;
  if (fKeyListStack) ClearAtomListEnumStack(fKeyListStack);
  delete fKeyListStack;
  fKeyListStack = nullptr;
  delete fFirstChildVector;
  fFirstChildVector = nullptr;
  delete fSecondChildVector;
  fSecondChildVector = nullptr;
  while (fSparePendingCount)
    delete fSparePending[--fSparePendingCount];
  FreeAuditRecords(&fSpareRecords);
}

// Hands out an empty vector, recycled if there is one. A recycled vector keeps the capacity it
// grew to; a new one raises LSErrNoMemory when it cannot be made, so the caller never gets null.
SAVector* SpaceAuditAgent::TakePending() {
  if (!fSparePendingCount) return SAVector::New(kChildVectorCapacity);
  SAVector* v = fSparePending[--fSparePendingCount];
  v->RemoveAll();
  return v;
}

// Takes the vector over: it is kept for TakePending while there is room, else deleted. Null is
// accepted, which lets AuditNextPair call this without a test.
void SpaceAuditAgent::GivePending(SAVector* v) {
  if (v && fSparePendingCount < kSparePending)
    fSparePending[fSparePendingCount++] = v;
  else
    delete v;
}

LSBool SpaceAuditAgent::IsValid() const {
  return fFirstChildVector && fSecondChildVector && fCountedIndirects &&
         fCountedIndirects->HasBuckets() && fCountedDirects && fCountedDirects->HasBuckets() &&
         fAuditStack && fKeyListStack && fByteCounts && fCompressedCounts && fDoc;
}

// The first of the object's types that the agent handles wins, so the order of the types matters:
// an unhandled type followed by a handled one gives the second. If none is handled the last one is
// returned, and an empty list gives kPDFTypeNone.
tagPDFObjType SpaceAuditAgent::GetObjType(const tagPDFObjType* types, uint32_t typeCount) const {
  if (typeCount == 0 || !types) return kPDFTypeNone;
  for (uint32_t i = 0; i < typeCount; ++i)
    for (uint32_t j = 0; j < s_iNumAgentObjects; ++j)
      if (types[i] == s_hAgentObjects[j]) return types[i];
  return types[typeCount - 1];
}

// ---- counted objects ----

uint32_t SpaceAuditAgent::SpaceAuditAgentWideHash(const void* key) {
  return Kel_Hash(*static_cast<const KelObj*>(key));
}

short SpaceAuditAgent::SpaceAuditAgentHashCmp(const void* a, const void* b) {
  return static_cast<short>(
      Kel_Compare(*static_cast<const KelObj*>(a), *static_cast<const KelObj*>(b)));
}

// Remembers indirect objects of any kind and direct containers. A direct scalar answers 0 and is
// not recorded, since each occurrence is written out again in the file and has to be charged
// again.
LSBool SpaceAuditAgent::AddObjectToHash(KelObj obj) {
  GenericHashTable* table = nullptr;
  if (Kel_IsIndirect(obj))
    table = fCountedIndirects;
  else if (isContainer(Kel_GetType(obj)))
    table = fCountedDirects;
  if (!table) return 0;
  // AddCopy fails both for a key already present and for lack of memory. The lookup tells the two
  // apart, and only the second raises.
  if (table->AddCopy(&obj, nullptr)) return 1;
  if (table->Lookup(&obj, nullptr)) return 0; // counted before
  Core_Raise(LSErrNoMemory);
  return 0;
}

LSBool SpaceAuditAgent::HasObjectBeenCounted(KelObj obj) {
  if (Kel_IsIndirect(obj)) return fCountedIndirects->Lookup(&obj, nullptr);
  if (isContainer(Kel_GetType(obj))) return fCountedDirects->Lookup(&obj, nullptr);
  // Direct scalars are never recorded, so they always count as new.
  return 0;
}

void SpaceAuditAgent::AddToRow(uint32_t row, uint64_t bytes) {
  // A row outside the table is ignored, and a full row sticks at the 32-bit maximum.
  if (row < kSANumCounts) fByteCounts[row] = saturatedAdd(fByteCounts[row], bytes);
}

uint32_t SpaceAuditAgent::CountedIndirectBuckets() const {
  return fCountedIndirects ? fCountedIndirects->GetBucketCount() : 0;
}

// Replaces the raw figures and reopens the final step, so the next GetCounts computes from these.
// Both arrays must hold kSANumCounts values.
void SpaceAuditAgent::SetRawCounts(const uint32_t* counts, const uint32_t* compressed) {
  std::memcpy(fByteCounts, counts, kSANumCounts * sizeof(uint32_t));
  std::memcpy(fCompressedCounts, compressed, kSANumCounts * sizeof(uint32_t));
  fCountsFinal = 0;
}

// A second tally beside the byte counts, not instead of them: the same bytes also reach the row
// through the audit's total. GetCounts later takes half of this tally off the row.
void SpaceAuditAgent::AddCompressed(uint32_t row, uint32_t bytes) {
  if (row < kSANumCounts) fCompressedCounts[row] = saturatedAdd(fCompressedCounts[row], bytes);
}

// ---- ObjFound and PostProcess ----

uint32_t SpaceAuditAgent::ObjFound(KelObj obj, const tagPDFObjType* types, uint32_t typeCount,
                                   tagVtrnStack* stack, KelObj* replacement) {
  // The object is answered as its own replacement and the result is always 0, so a visit only
  // measures.
  if (replacement) *replacement = obj;
  MI_DURING
  const tagPDFObjType type = GetObjType(types, typeCount);
  uint32_t row = kSANoRow;
  // An object charged earlier leaves the row at kSANoRow, and the audit below is skipped.
  if (!HasObjectBeenCounted(obj)) {
    for (uint32_t i = 0; i < iNumAtomsInList; ++i)
      if (pSpaceAuditAtomsList[i].type == type) {
        row = pSpaceAuditRowsList[i];
        break;
      }
    if (type == kPDFTypeCatalog) {
      // The trailer's "/Root N G R".
      AddToRow(kSAPageOverhead, 5);
      // The 5 above is the length of "/Root". With a catalog 1 0, the reference adds 1 + 1 + 3, so
      // 10 bytes in all. The compressed flag follows the catalog's own storage.
      if (Kel_IsIndirect(obj))
        AddToRow(kSAPageOverhead,
                 DoIndirectRef(obj, IsKelObjCompressed(obj, stack), kSAPageOverhead));
    } else if (type == kPDFType_Encoding && Kel_GetType(obj) == KelName) {
      // An encoding given as a bare name, like a lookup given as a string, is a scalar.
      // KelObjectAuditSpace raises LSErrCannotSize for those, so both leave before it is called.
      MI_RETURN(0);
    } else if (type == kPDFType_IndexedLookup && Kel_GetType(obj) == KelString) {
      row = kSANoRow;
    }
  }
  if (row != kSANoRow) {
    _t_SpaceAuditAtomData* list = nullptr;
    uint32_t count = GetAtomListFromPDFObjType(type, list);
    // The row is passed down as well, because the size rules note compressed bytes for it directly
    // while the full size comes back as the result.
    AddToRow(row, KelObjectAuditSpace(obj, count, list, static_cast<_t_ItemByteCountIndices>(row),
                                      stack));
  }
  MI_HANDLER
  Core_Raise(MI_ERRORCODE);
  MI_END_HANDLER
  return 0;
}

// Measures the first object in the head, from its number to the end of "endobj", and adds the hint
// lengths that its /H array gives. For "12 0 obj<</H[500 80]>>endobj" after a header line, the
// object has 28 bytes and the hints 80, so the answer is 108. A head without a complete object
// gives 0.
uint32_t SpaceAuditLinearizationBytes(const char* head, uint32_t n, uint32_t* hintBytes) {
  if (hintBytes) *hintBytes = 0;
  if (!head || n == 0) return 0;
  if (n > kHeaderBytes) n = kHeaderBytes;
  // The text ends at the bytes that were read.
  char buffer[kHeaderBytes + 1];
  std::memcpy(buffer, head, n);
  buffer[n] = 0;
  char* k = std::strstr(buffer, "obj");
  if (!k || k == buffer || k + 3 >= buffer + n) return 0;
  char* start = BackUpToObjIDAndGenNum(k, buffer);
  if (!start) return 0;
  char* e = std::strstr(start, "endobj");
  if (!e) return 0;
  // Cuts the text right after "endobj", so the search for "/H" stays within this object.
  e[6] = 0;
  uint32_t bytes = static_cast<uint32_t>(e + 6 - start);
  if (char* h = std::strstr(start, "/H")) {
    uint32_t hints = TotalHintTableByteCount(h + 2);
    if (hintBytes) *hintBytes = hints;
    bytes = saturatedAdd(bytes, hints);
  }
  return bytes;
}

namespace {

uint32_t ReadFileAt(void* client, uint32_t offset, char* buf, uint32_t n) {
  LSFile file = static_cast<LSFile>(client);
  LudoSupport_FileSetPos(file, static_cast<int32_t>(offset));
  int32_t got = LudoSupport_FileRead(file, buf, static_cast<int32_t>(n));
  // A failed read and an empty one both answer 0, so a negative result never turns into a huge
  // unsigned length.
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

} // namespace

void SpaceAuditAgent::PostProcess() {
  MI_DURING
  LSFile file = PDModel_DocGetFile(fDoc);
  // A document that was never saved has no file to measure, and an empty one has nothing
  // to share out: both are an error, not a null file or a division by zero.
  if (!file) Core_Raise(LSErrDocNoFile);
  int32_t size = LudoSupport_FileGetEOF(file);
  if (size <= 0) Core_Raise(LSErrDocNoFile);
  // GetCounts scales the rows against this figure. If it stayed 0, any rows with bytes in them
  // would be scaled down to nothing.
  fByteCounts[kSAFileSize] = static_cast<uint32_t>(size);

  KelDoc kelDoc = PDModel_DocGetKelDoc(fDoc);
  // Each cross-reference section as the file holds it: a table by its entries, a stream by
  // its span (20 bytes per object number would overstate a stream, or a dangling reference
  // to a huge number).
  fByteCounts[kSAXRef] = SpaceAuditXRefBytes(ReadFileAt, file, static_cast<uint32_t>(size));

  KelObj info = Kel_InfoDict(kelDoc);
  if (Kel_GetType(info) == KelDict) {
    // The trailer's "/Info N G R" and the dictionary.
    AddToRow(kSAPageOverhead, 5);
    // The reference stands in the trailer, so the flag is 0 and nothing is noted as compressed.
    if (Kel_IsIndirect(info)) AddToRow(kSAPageOverhead, DoIndirectRef(info, 0, kSAPageOverhead));
    AddToRow(kSAPageOverhead,
             KelObjectAuditSpace(info, iNumDocInfoDictAtoms, s_gDocInfoDictAtomList,
                                 kSAPageOverhead, nullptr));
  }

  int32_t ids = 0, reserved = 0, first = 0, second = 0;
  // Negative lengths count as 0. Two ids of 16 each give 16 + 16 + 10 = 42.
  if (Kel_DocOverhead(kelDoc, &ids, &reserved, &first, &second)) {
    // "/ID [<first> <second>]"
    AddToRow(kSAPageOverhead, static_cast<uint64_t>(first > 0 ? first : 0) +
                                  static_cast<uint64_t>(second > 0 ? second : 0) + 10);
  }

  if (PDModel_DocGetFlags(fDoc) & PDDocLinearized) {
    char head[kHeaderBytes];
    // The cross-reference reader has moved the file position, so it is set back to the start
    // before the head is read.
    LudoSupport_FileSetPos(file, 0);
    int32_t got = LudoSupport_FileRead(file, head, static_cast<int32_t>(kHeaderBytes));
    if (got > 0)
      AddToRow(kSAPageOverhead,
               SpaceAuditLinearizationBytes(head, static_cast<uint32_t>(got), nullptr));
  }
  MI_HANDLER
  Core_Raise(MI_ERRORCODE);
  MI_END_HANDLER
}

// ---- the final counts ----

LSBool SpaceAuditAgent::GetCounts(uint32_t& percentCount, float*& percents, uint32_t& countCount,
                                  uint32_t*& counts) {
  uint32_t* c = fByteCounts;
  // The halving and scaling change fByteCounts in place, so a second pass would shrink the rows
  // again. The flag lets later calls copy the finished figures.
  if (!fCountsFinal) {
    // Objects in object streams are compressed with them; count half of their bytes.
    for (uint32_t i = 0; i < kSANumCounts; ++i) {
      uint32_t half =
          static_cast<uint32_t>(std::floor(static_cast<double>(fCompressedCounts[i] / 2)));
      // A row of 1000 bytes with 600 noted as compressed loses 300 and ends at 700. The comparison
      // keeps the unsigned subtraction from going below 0.
      if (fCompressedCounts[i] > 0) c[i] = c[i] > half ? c[i] - half : 0;
    }
    uint64_t sum = 0;
    for (uint32_t i = 0; i <= kSAEmbeddedFiles; ++i)
      sum += c[i];
    // The estimates can add up to more than the file holds. Then every row shrinks by one factor:
    // with a file of 1000 and a sum of 1250 the factor is 0.8, and a row of 500 becomes 400.
    if (sum > c[kSAFileSize]) {
      float f = static_cast<float>(c[kSAFileSize]) / static_cast<float>(sum);
      for (uint32_t i = 0; i <= kSAEmbeddedFiles; ++i)
        c[i] = static_cast<uint32_t>(std::floor(static_cast<double>(static_cast<float>(c[i]) * f)));
    }
    // Summed again because scaling and rounding down have changed the rows.
    sum = 0;
    for (uint32_t i = 0; i <= kSAEmbeddedFiles; ++i)
      sum += c[i];
    c[kSATotal] = saturatedAdd(c[kSATotal], sum);
    // What no row accounts for: with a file of 1000 and a total of 700, 300 bytes are unknown and
    // the total then becomes 1000. A total above the file size gives 0 rather than a wrapped
    // difference.
    c[kSAUnknown] = c[kSAFileSize] >= c[kSATotal] ? c[kSAFileSize] - c[kSATotal] : 0;
    c[kSATotal] = saturatedAdd(c[kSATotal], c[kSAUnknown]);
    fCountsFinal = 1;
  }
  // The caller gets copies of its own and frees them, as DisplayResults does. If either allocation
  // fails, the other is freed and the four outputs stay as they were.
  uint32_t* outCounts = static_cast<uint32_t*>(LScalloc(kSANumCounts, sizeof(uint32_t)));
  float* outPercents = static_cast<float*>(LScalloc(kSANumPercents, sizeof(float)));
  if (!outCounts || !outPercents) {
    LSIfNotNullFree(outCounts);
    LSIfNotNullFree(outPercents);
    return 0;
  }
  std::memcpy(outCounts, c, kSANumCounts * sizeof(uint32_t));
  for (uint32_t i = 0; i < kSANumPercents; ++i) {
    // A file size of 0 shares nothing out (and divides by nothing).
    float share =
        c[kSAFileSize] ? static_cast<float>(c[i]) / static_cast<float>(c[kSAFileSize]) : 0.0f;
    outPercents[i] = static_cast<float>(static_cast<double>(share) * 100.0);
  }
  counts = outCounts;
  percents = outPercents;
  countCount = kSANumCounts;
  percentCount = kSANumPercents;
  return 1;
}

void SpaceAuditAgent::DisplayResults() {
  if (fShowResults != 1) return;
  uint32_t percentCount = 0, countCount = 0;
  float* percents = nullptr;
  uint32_t* counts = nullptr;
  if (!GetCounts(percentCount, percents, countCount, counts)) return;
  // A raise from the display is held back until both copies are freed, then passed on.
  volatile LSErrorCode error = 0;
  MI_DURING
  LSBool mayChange =
      PDModel_DocPermRequest(fDoc, PDPermDocument, PDPermModify, PDPermNoDetail) == PDPermGranted;
  SpaceAuditShowResults(percentCount, percents, countCount, counts, mayChange);
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  LSIfNotNullFree(percents);
  LSIfNotNullFree(counts);
  if (error) Core_Raise(error);
}

// ---------------------------------------------------------------- size rules

uint32_t SpaceAuditAgent::DoInteger(KelObj obj, LSBool flag, uint32_t row) {
  int32_t v = Kel_IntegerValue(obj);
  // Negated in 64 bits, since -2147483648 has no positive counterpart in 32. The sign adds one
  // byte, so -15 costs 3.
  uint32_t magnitude =
      v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
  uint32_t bytes = SpaceAuditDigits(magnitude) + (v < 0 ? 1 : 0);
  if (IsScalarKelObjCompressed(obj, flag)) AddCompressed(row, bytes);
  return bytes;
}

uint32_t SpaceAuditAgent::DoFixed(KelObj obj, LSBool flag, uint32_t row) {
  char text[40];
  text[0] = 0;
  LudoSupport_FixedToText(Kel_FixedValue(obj), text, sizeof text, 4);
  // The text starts out empty and its last byte is forced to 0, so strlen stops inside the buffer
  // whatever was written.
  text[sizeof text - 1] = 0;
  uint32_t bytes = static_cast<uint32_t>(std::strlen(text));
  if (IsScalarKelObjCompressed(obj, flag)) AddCompressed(row, bytes);
  return bytes;
}

uint32_t SpaceAuditAgent::DoString(KelObj obj, LSBool flag, uint32_t row) {
  int32_t length = 0;
  Kel_StringValue(obj, &length);
  // The value's length plus its two delimiters: 10 bytes cost 12. Escapes in the file are not
  // measured.
  uint32_t bytes = saturatedAdd(static_cast<uint32_t>(length > 0 ? length : 0), 2);
  if (IsScalarKelObjCompressed(obj, flag)) AddCompressed(row, bytes);
  return bytes;
}

uint32_t SpaceAuditAgent::DoName(KelObj obj, LSBool flag, uint32_t row) {
  const char* text = Core_AtomText(Kel_NameValue(obj));
  // Without a text the name cannot be measured, so this raises rather than charging 0. The slash
  // is counted below: "Type" costs 5.
  if (!text) Core_Raise(LSErrAtomNoName);
  uint32_t bytes = static_cast<uint32_t>(std::strlen(text)) + 1;
  if (IsScalarKelObjCompressed(obj, flag)) AddCompressed(row, bytes);
  return bytes;
}

uint32_t SpaceAuditAgent::DoNameFromString(const char* s) {
  return static_cast<uint32_t>(std::strlen(s)) + 1;
}

uint32_t SpaceAuditAgent::DoNullOrBoolean(KelObj obj, KelType kind, LSBool flag, uint32_t row) {
  uint32_t bytes = 4; // "null", "true"
  if (kind == KelBoolean && !Kel_BooleanValue(obj)) bytes = 5;
  if (IsScalarKelObjCompressed(obj, flag)) AddCompressed(row, bytes);
  return bytes;
}

// Takes no flag and notes nothing as compressed, because a stream is never stored inside an object
// stream. An indirect stream of 1000 bytes costs 1017; its dictionary is charged separately.
uint32_t SpaceAuditAgent::DoStream(KelObj obj) {
  int32_t length = Kel_StreamLength(obj);
  // "stream", "endstream" and the line ends around the data; a direct stream one more.
  uint32_t syntax = Kel_IsIndirect(obj) ? 17 : 18;
  return saturatedAdd(static_cast<uint32_t>(length > 0 ? length : 0), syntax);
}

// The cost of an object's wrapping, without its contents. An indirect dictionary 12 0 costs 2 + 1
// + 12 + 2 = 17, a direct dictionary 2, and a direct scalar nothing.
uint32_t SpaceAuditAgent::DoObjOverhead(KelObj obj, LSBool flag, uint32_t row) {
  KelType kind = Kel_GetType(obj);
  uint32_t bytes;
  if (Kel_IsIndirect(obj)) {
    // "N G obj" ... "endobj", with the delimiters of an array or a dictionary.
    bytes = SpaceAuditDigits(Kel_ObjNumber(obj)) + SpaceAuditDigits(Kel_ObjGeneration(obj)) + 12;
    if (kind == KelArray) bytes += 1;
    if (kind == KelDict || kind == KelStream) bytes += 2;
  } else {
    bytes = kind == KelArray ? 1 : kind == KelDict || kind == KelStream ? 2 : 0;
  }
  if (IsScalarKelObjCompressed(obj, flag)) AddCompressed(row, bytes);
  return bytes;
}

uint32_t SpaceAuditAgent::DoIndirectRef(KelObj obj, LSBool flag, uint32_t row) {
  // "N G R"
  uint32_t bytes =
      SpaceAuditDigits(Kel_ObjNumber(obj)) + SpaceAuditDigits(Kel_ObjGeneration(obj)) + 3;
  // The flag tells how the place of the reference is stored, so it is used as it is. Asking the
  // object would answer for the target instead.
  if (flag) AddCompressed(row, bytes);
  return bytes;
}

void SpaceAuditAgent::AuditScalarObj(KelObj obj, KelType kind, uint32_t& total, LSBool flag,
                                     uint32_t row) {
  switch (kind) {
  case KelNull:
  case KelBoolean:
    total = saturatedAdd(total, DoNullOrBoolean(obj, kind, flag, row));
    break;
  case KelInteger:
    total = saturatedAdd(total, DoInteger(obj, flag, row));
    break;
  case KelFixed:
    total = saturatedAdd(total, DoFixed(obj, flag, row));
    break;
  case KelName:
    total = saturatedAdd(total, DoName(obj, flag, row));
    break;
  case KelString:
    total = saturatedAdd(total, DoString(obj, flag, row));
    break;
  case KelDict:
  case KelArray:
  case KelStream:
    // Containers add nothing here: DoObjOverhead and the walk over their contents charge them. A
    // kind outside the switch raises, as its size is unknown.
    break;
  default:
    Core_Raise(LSErrCannotSize);
  }
}

KelType SpaceAuditAgent::CheckTypeAndAuditObj(KelObj obj, uint32_t& total, LSBool flag,
                                              uint32_t row) {
  KelType kind = Kel_GetType(obj);
  AuditScalarObj(obj, kind, total, flag, row);
  return kind;
}

// ---- compression ----

LSBool SpaceAuditAgent::IsScalarKelObjCompressed(KelObj obj, LSBool flag) {
  // An indirect object knows how it is stored. A direct one is stored along with its container,
  // whose state the caller passes as the flag.
  if (Kel_IsIndirect(obj)) return Kel_IsCompressed(obj);
  return flag;
}

LSBool SpaceAuditAgent::FindFirstIndirectAncestorInAuditStack(KelObj* out) {
  if (!fAuditStack) return 0;
  // Goes from the top of the stack down, so the nearest indirect parent is found first. The
  // current object is in fCur and not on the stack.
  for (uint32_t i = fAuditStack->GetCount(); i-- > 0;) {
    const AuditRecord* r = static_cast<const AuditRecord*>(fAuditStack->GetItemByIndex(i));
    if (r && Kel_IsIndirect(r->obj)) {
      *out = r->obj;
      return 1;
    }
  }
  return 0;
}

LSBool SpaceAuditAgent::FindFirstIndirectAncestorInFrelterStack(KelObj* out, tagVtrnStack* stack) {
  if (!stack) return 0;
  // The same search over the traversal that led to the audited object. It serves while the audit's
  // own stack is empty or holds only direct objects.
  for (uint32_t i = Vantorin_TraversalStackGetCount(stack); i-- > 0;) {
    KelObj o = Vantorin_TraversalStackGetObj(stack, i);
    if (Kel_IsIndirect(o)) {
      *out = o;
      return 1;
    }
  }
  return 0;
}

// Asks the object itself if it is indirect, else its nearest indirect ancestor, first inside the
// audit and then in the traversal above it. With no such ancestor it counts as not compressed.
LSBool SpaceAuditAgent::IsKelObjCompressed(KelObj obj, tagVtrnStack* stack) {
  if (Kel_IsIndirect(obj)) return Kel_IsCompressed(obj);
  KelObj ancestor;
  if (FindFirstIndirectAncestorInAuditStack(&ancestor) ||
      FindFirstIndirectAncestorInFrelterStack(&ancestor, stack))
    return Kel_IsCompressed(ancestor);
  return 0;
}

// ---- the key search ----

LSBool SpaceAuditAgent::IsKelNameInList(KelObj name, _t_AuditBehavior& behaviour, uint32_t count,
                                        _t_SpaceAuditAtomData* list, uint32_t& subCount,
                                        _t_SpaceAuditAtomData*& subList) {
  LSAtom atom = Kel_NameValue(name);
  // One cache slot, chosen from the list's address, the atom and the count. Different searches can
  // share a slot, so the test below compares all three values; a clash then costs a new scan, not
  // a wrong answer.
  NameInListAnswer& known =
      fNameInList[(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(list) >> 3) * 2654435761u ^
                   atom * 40503u ^ count) %
                  kNameInListAnswers];
  if (list && known.list == list && known.count == count && known.atom == atom) {
    if (known.found) {
      behaviour = known.behaviour;
      // Only these behaviours use a sublist. For the others the caller's two values stay
      // untouched, here and in the scan.
      if (known.behaviour == kAuditEachChild || known.behaviour == kAuditContainer ||
          known.behaviour == kAuditChildrenOrContainer) {
        subCount = known.subCount;
        subList = known.subList;
      }
    }
    return known.found;
  }
  // An entry matches when its name is the atom's text: one host call for the scan, instead of
  // one per entry asking for the entry's atom.
  const char* const text = Core_AtomText(atom);
  volatile LSBool found = 0;
  volatile LSErrorCode error = 0;
  _t_SpaceAuditAtomData* const firstList = list;
  const uint32_t firstCount = count;
  MI_DURING
  // The scan's position lives inside the guarded body, where a raise cannot leave it stale.
  _t_SpaceAuditAtomData* list = firstList;
  uint32_t count = firstCount;
  uint32_t i = 0;
  for (;;) {
    if (i >= count || !list) {
      // The end of a list goes back to the one that included it. When no outer list is left, the
      // name is in none of them.
      if (!PopAtomListEnumState(fKeyListStack, i, count, list)) break;
      continue;
    }
    const _t_SpaceAuditAtomData& entry = list[i];
    // An include is searched in place: the spot after it is pushed and the scan moves into the
    // sublist. With a list of "include B" and "Font", index 1 is saved, B is scanned, and "Font"
    // comes next.
    if (entry.behaviour == kAuditInclude) {
      if (!PushAtomListEnumState(fKeyListStack, i + 1, count, list)) Core_Raise(LSErrNoMemory);
      count = entry.subCount;
      list = entry.subList;
      i = 0;
      continue;
    }
    if (text && entry.key && std::strcmp(entry.key, text) == 0) {
      behaviour = entry.behaviour;
      if (entry.behaviour == kAuditEachChild || entry.behaviour == kAuditContainer ||
          entry.behaviour == kAuditChildrenOrContainer) {
        subCount = entry.subCount;
        subList = entry.subList;
      }
      found = 1;
      break;
    }
    ++i;
  }
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  ClearAtomListEnumStack(fKeyListStack);
  if (error) Core_Raise(error);
  // A null list is not cached, since null marks an unused slot. A scan that raised never gets
  // here, so no half-made answer is kept. A name that was not found is cached too.
  if (firstList) {
    known.list = firstList;
    known.count = firstCount;
    known.atom = atom;
    known.found = found;
    if (found) {
      known.behaviour = behaviour;
      known.subCount = subCount;
      known.subList = subList;
    }
  }
  return found;
}

// ---------------------------------------------------------------- the audit

LSBool EnumAllAndReturnAllObjsProc(KelObj a, KelObj b, void* client) {
  Collector* c = static_cast<Collector*>(client);
  LSBool ok = c->vector->AddItem(a);
  // Keys and values alternate in the vector, which is the layout AuditNextPair reads two by two.
  if (!c->elementsOnly && ok) ok = c->vector->AddItem(b);
  return ok;
}

LSBool EnumAllDontStepIntoComplexIndirectsProc(KelObj a, KelObj b, void* client) {
  // Charges one array element (a alone) or one dictionary pair (key a, value b). An indirect
  // container costs its reference and is not entered. An indirect scalar is charged and recorded
  // at once. A direct container goes into the vector, and AuditNextPending charges it later.
  Counter* c = static_cast<Counter*>(client);
  SpaceAuditAgent* agent = c->agent;
  LSBool flag = c->compressed;
  uint32_t row = c->row;
  uint32_t t = 0;
  LSBool answer = 1;
  if (agent->HasObjectBeenCounted(a)) {
    if (Kel_IsIndirect(a)) t = saturatedAdd(t, agent->DoIndirectRef(a, flag, row));
  } else {
    KelType k = agent->CheckTypeAndAuditObj(a, t, flag, row);
    if (Kel_IsIndirect(a)) {
      t = saturatedAdd(t, agent->DoIndirectRef(a, flag, row));
      if (isScalar(k)) {
        t = saturatedAdd(t, agent->DoObjOverhead(a, flag, row));
        agent->AddObjectToHash(a);
      }
    } else if (isContainer(k)) {
      answer = c->vector->AddItem(a);
    }
  }
  if (c->array) {
    KelType k = Kel_GetType(a);
    // A number needs a space before it unless it comes first: the elements of [1 2 3] cost 3
    // digits and 2 spaces. The brackets belong to the array's overhead.
    if ((k == KelInteger || k == KelFixed) && c->elements > 0) t = saturatedAdd(t, 1);
    ++c->elements;
  } else {
    uint32_t s = 0;
    if (agent->HasObjectBeenCounted(b)) {
      // The 1 is the space between key and reference: "/Length 12 0 R" is 7 + 1 + 6 = 14. Numbers
      // get it below as well, while names, strings and containers bring their own delimiter.
      if (Kel_IsIndirect(b)) s = saturatedAdd(s, agent->DoIndirectRef(b, flag, row) + 1);
    } else {
      KelType k = agent->CheckTypeAndAuditObj(b, s, flag, row);
      if (Kel_IsIndirect(b)) {
        s = saturatedAdd(s, agent->DoIndirectRef(b, flag, row) + 1);
        if (isScalar(k)) {
          s = saturatedAdd(s, agent->DoObjOverhead(b, flag, row));
          agent->AddObjectToHash(b);
        }
      } else if (k == KelInteger || k == KelFixed) {
        s = saturatedAdd(s, 1);
      } else if (isContainer(k)) {
        answer = c->vector->AddItem(b);
      }
    }
    t = saturatedAdd(t, s);
  }
  *c->total = saturatedAdd(*c->total, t + (!c->array && c->line ? 1 : 0));
  return answer;
}

void SpaceAuditAgent::Enter(KelObj x, _t_ObjectAuditState state) {
  // Saves the parent exactly as it will resume, so a caller must have moved the index past the
  // child already. Count and list are not reset: the child inherits them unless StateForBehaviour
  // replaces them.
  if (!PushObjectAuditState(fAuditStack, &fCur.obj, fCur.state, fCur.index, fCur.count, fCur.list,
                            fCur.pending, &fSpareRecords))
    Core_Raise(LSErrNoMemory);
  // The saved record owns the vector now, and keeping the pointer here would delete it twice. If
  // the push raises, this line is not reached and KelObjectAuditSpace deletes the vector through
  // the cursor.
  fCur.pending = nullptr;
  fCur.obj = x;
  fCur.state = state;
  fCur.index = 0;
}

// The state a found key's container value is audited in, with the list it takes.
// keepListForChildren: an array's name-and-value pair keeps the current list for behaviour 4.
_t_ObjectAuditState SpaceAuditAgent::StateForBehaviour(_t_AuditBehavior behaviour, KelType kind,
                                                       uint32_t subCount,
                                                       _t_SpaceAuditAtomData* subList,
                                                       bool keepListForChildren) {
  // Both callers come here after Enter, so the writes to fCur change the child; the parent's count
  // and list are already on the stack. The mixed behaviour is settled by kind before the switch.
  if (behaviour == kAuditChildrenOrContainer)
    behaviour = kind == KelArray ? kAuditEachChild : kAuditContainer;
  switch (behaviour) {
  case kAuditGeneric:
    return kAuditGenericObject;
  case kAuditEachChild:
    // A list set here is meant for the children: AuditContainer only collects them, and
    // AuditNextPending then starts each one under the list that fCur holds.
    if (!keepListForChildren) {
      fCur.count = subCount;
      fCur.list = subList;
    }
    return kAuditChildren;
  case kAuditContainer:
    fCur.count = subCount;
    fCur.list = subList;
    fCur.index = 0;
    return kind == KelArray ? kAuditNextElement : kAuditDictionary;
  default:
    return kAuditNextPending;
  }
}

// The audit of the object in fCur goes one step, by its state; fAuditTotal takes its bytes.
// `c` says whether the current object is stored compressed, `c0` whether the audited one is.
void SpaceAuditAgent::AuditStep(tagVtrnStack* stack, _t_ItemByteCountIndices row, LSBool c0) {
  LSBool c = IsKelObjCompressed(fCur.obj, stack);
  switch (fCur.state) {
  case kAuditDictionary:
    return AuditDictionary();
  case kAuditNextPair:
    return AuditNextPair(row, c, c0);
  case kAuditNextElement:
    return AuditNextElement(row, c, c0);
  case kAuditGenericObject:
  case kAuditChildren:
    return AuditContainer(row, c);
  case kAuditNextPending:
    return AuditNextPending(row, c0);
  default:
    // An unknown state ends the audit, so the loop in KelObjectAuditSpace cannot run forever.
    fCur.state = kAuditFinished;
    return;
  }
}

// A dictionary or stream: its pairs become the pending list (a stream's own bytes first).
void SpaceAuditAgent::AuditDictionary() {
  uint32_t& total = fAuditTotal;
  KelType kind = Kel_GetType(fCur.obj);
  KelObj dict = fCur.obj;
  if (kind == KelStream) {
    // The stream stays the current object while its dictionary's entries are audited, so
    // that they are stored where the stream is (never in an object stream), not where the
    // stream's parent is.
    total = saturatedAdd(total, DoStream(fCur.obj));
    dict = Kel_StreamDict(fCur.obj);
    kind = KelDict;
  }
  if (kind != KelDict) {
    fCur.state = kAuditNextPending;
    return;
  }
  fCur.pending = TakePending();
  Collector collector = {fCur.pending, 0};
  Kel_Enum(dict, EnumAllAndReturnAllObjsProc, &collector);
  // An empty dictionary returns its vector at once and has no pairs to step through.
  if (fCur.pending->GetCount() == 0) {
    GivePending(fCur.pending);
    fCur.pending = nullptr;
    fCur.state = kAuditNextPending;
  } else {
    // The index is the next pair's place: taking pairs from the front without moving the
    // rest keeps a large dictionary's audit linear.
    fCur.index = 0;
    fCur.state = kAuditNextPair;
  }
}

// The next key and its value of the pending list.
void SpaceAuditAgent::AuditNextPair(_t_ItemByteCountIndices row, LSBool c, LSBool c0) {
  uint32_t& total = fAuditTotal;
  // Fewer than two items left means that all pairs are done: with three pairs the vector holds 6
  // items, and at index 6 the test 6 < 8 ends the list.
  if (!fCur.pending || fCur.pending->GetCount() < fCur.index + 2) {
    GivePending(fCur.pending);
    fCur.pending = nullptr;
    fCur.state = kAuditNextPending;
    return;
  }
  KelObj key = (*fCur.pending)[fCur.index];
  KelObj value = (*fCur.pending)[fCur.index + 1];
  // Moved on before anything is entered, because Enter saves the index and the parent must resume
  // at the next pair.
  fCur.index += 2;
  total = saturatedAdd(total, DoName(key, c, row));
  KelType k = Kel_GetType(value);
  _t_AuditBehavior behaviour = kAuditReferenceOnly;
  uint32_t subCount = 0;
  _t_SpaceAuditAtomData* subList = nullptr;
  LSBool found = IsKelNameInList(key, behaviour, fCur.count, fCur.list, subCount, subList);
  bool indirect = Kel_IsIndirect(value) != 0;
  if (isScalar(k)) {
    if (!indirect) {
      AuditScalarObj(value, k, total, c, row);
      // The space before a number: "/Count 15" costs 6 + 2 + 1 = 9.
      if (k == KelInteger || k == KelFixed) total = saturatedAdd(total, 1);
    } else {
      total = saturatedAdd(total, DoIndirectRef(value, c, row) + 1);
      // Each reference is paid for, but the scalar it leads to and that scalar's wrapping only the
      // first time.
      if (!HasObjectBeenCounted(value)) {
        AuditScalarObj(value, k, total, c, row);
        total = saturatedAdd(total, DoObjOverhead(value, c, row));
        AddObjectToHash(value);
      }
    }
  } else if (!found) {
    // Under an unlisted key an indirect container costs just its reference. It is not recorded as
    // counted, so it can still be audited when it is handed over on its own.
    if (indirect) {
      total = saturatedAdd(total, DoIndirectRef(value, c, row) + 1);
    } else if (!HasObjectBeenCounted(value)) {
      Enter(value, kAuditGenericObject);
      total = saturatedAdd(total, DoObjOverhead(value, c0, row));
      AddObjectToHash(value);
    }
  } else {
    if (indirect) total = saturatedAdd(total, DoIndirectRef(value, c, row) + 1);
    // kAuditReferenceOnly stops here: the reference is charged, but the target is neither entered
    // nor recorded.
    if (!HasObjectBeenCounted(value) && behaviour != kAuditReferenceOnly) {
      total = saturatedAdd(total, DoObjOverhead(value, c, row));
      // Recorded before it is walked, so a path that leads back to it finds it counted and does
      // not enter it again.
      AddObjectToHash(value);
      Enter(value, kAuditNextPending);
      fCur.state = StateForBehaviour(behaviour, k, subCount, subList, false);
    }
  }
}

// The next element of the array.
void SpaceAuditAgent::AuditNextElement(_t_ItemByteCountIndices row, LSBool c, LSBool c0) {
  uint32_t& total = fAuditTotal;
  int32_t n = Kel_ArrayLength(fCur.obj);
  if (n < 0 || fCur.index >= static_cast<uint32_t>(n)) {
    fCur.state = kAuditNextPending;
    return;
  }
  KelObj e = Kel_ArrayGet(fCur.obj, static_cast<int32_t>(fCur.index));
  KelType k = Kel_GetType(e);
  if ((k == KelInteger || k == KelFixed) && fCur.index > 0) total = saturatedAdd(total, 1);
  if (isScalar(k)) {
    if (Kel_IsIndirect(e)) {
      total = saturatedAdd(total, DoIndirectRef(e, c, row));
      if (!HasObjectBeenCounted(e)) {
        total = saturatedAdd(total, DoObjOverhead(e, c, row));
        AuditScalarObj(e, k, total, c, row);
        AddObjectToHash(e);
      }
    } else {
      AuditScalarObj(e, k, total, c, row);
    }
    // A name followed by a container: the pair of a key and its value.
    if (k == KelName && fCur.index + 1 < static_cast<uint32_t>(n)) {
      KelObj next = Kel_ArrayGet(fCur.obj, static_cast<int32_t>(fCur.index + 1));
      KelType nk = Kel_GetType(next);
      _t_AuditBehavior behaviour = kAuditReferenceOnly;
      uint32_t subCount = 0;
      _t_SpaceAuditAtomData* subList = nullptr;
      if (isContainer(nk) &&
          IsKelNameInList(e, behaviour, fCur.count, fCur.list, subCount, subList)) {
        if (Kel_IsIndirect(next)) total = saturatedAdd(total, DoIndirectRef(next, c, row));
        if (HasObjectBeenCounted(next) || behaviour == kAuditReferenceOnly) {
          // The name and the container are both dealt with, so two elements are passed.
          fCur.index += 2;
        } else {
          total = saturatedAdd(total, DoObjOverhead(next, c, row));
          AddObjectToHash(next);
          fCur.index += 2; // where the parent resumes
          Enter(next, kAuditNextPending);
          fCur.state = StateForBehaviour(behaviour, nk, subCount, subList, true);
        }
        return;
      }
    }
    fCur.index += 1;
  } else if (Kel_IsIndirect(e)) {
    // Only the reference is charged; the container is neither entered nor recorded here.
    total = saturatedAdd(total, DoIndirectRef(e, c, row));
    fCur.index += 1;
  } else {
    fCur.index += 1; // where the parent resumes
    // A direct container met again (it was also handed over on its own) is charged once.
    if (!HasObjectBeenCounted(e)) {
      Enter(e, kAuditGenericObject);
      total = saturatedAdd(total, DoObjOverhead(e, c0, row));
      AddObjectToHash(e);
    }
  }
}

// The whole container with no list (generic), or its children collected for the current list.
void SpaceAuditAgent::AuditContainer(_t_ItemByteCountIndices row, LSBool c) {
  uint32_t& total = fAuditTotal;
  bool generic = fCur.state == kAuditGenericObject;
  KelType k = CheckTypeAndAuditObj(fCur.obj, total, c, row);
  KelObj container = fCur.obj;
  // With this set, the callback adds one byte for each pair of an indirect dictionary. Arrays
  // ignore it, and a stream clears it below.
  bool line = Kel_IsIndirect(fCur.obj) != 0;
  if (k == KelStream) {
    total = saturatedAdd(total, DoStream(fCur.obj));
    container = Kel_StreamDict(fCur.obj);
    line = false;
  }
  if (isContainer(k)) {
    if (generic) {
      // The generic way charges the entries during the enumeration and leaves only direct
      // containers for later. The other branch charges nothing yet: it collects every child for
      // AuditNextPending.
      Counter counter = {fSecondChildVector,
                         this,
                         &total,
                         static_cast<uint16_t>(line),
                         static_cast<uint16_t>(k == KelArray),
                         static_cast<uint16_t>(c),
                         row,
                         0};
      Kel_Enum(container, EnumAllDontStepIntoComplexIndirectsProc, &counter);
    } else {
      Collector collector = {fFirstChildVector, static_cast<uint16_t>(k == KelArray)};
      Kel_Enum(container, EnumAllAndReturnAllObjsProc, &collector);
    }
  }
  fCur.state = kAuditNextPending;
}

// The next child still to visit, else back to the parent, else the audit is finished.
void SpaceAuditAgent::AuditNextPending(_t_ItemByteCountIndices row, LSBool c0) {
  uint32_t& total = fAuditTotal;
  // Both vectors are shared by all depths, so every waiting child is visited before a parent is
  // popped. Children of the first are audited under the current list, those of the second
  // generically.
  if (fFirstChildVector->GetCount() > 0) {
    uint32_t last = fFirstChildVector->GetCount() - 1;
    // Taken from the end, so that removing it moves no other items.
    fCur.obj = (*fFirstChildVector)[last];
    fFirstChildVector->RemoveAtIndex(last);
    if (Kel_IsIndirect(fCur.obj)) total = saturatedAdd(total, DoIndirectRef(fCur.obj, c0, row));
    // The state is still kAuditNextPending, so returning just makes the next step take another
    // child. A scalar child leaves it unchanged as well, once its bytes are added.
    if (HasObjectBeenCounted(fCur.obj)) return;
    KelType k = CheckTypeAndAuditObj(fCur.obj, total, c0, row);
    if (k == KelArray) {
      fCur.state = kAuditNextElement;
      fCur.index = 0;
    } else if (k == KelDict || k == KelStream) {
      fCur.state = kAuditDictionary;
    }
    total = saturatedAdd(total, DoObjOverhead(fCur.obj, c0, row));
    AddObjectToHash(fCur.obj);
  } else if (fSecondChildVector->GetCount() > 0) {
    uint32_t last = fSecondChildVector->GetCount() - 1;
    fCur.obj = (*fSecondChildVector)[last];
    fSecondChildVector->RemoveAtIndex(last);
    // The second vector holds only direct containers, so no reference is charged for them.
    if (HasObjectBeenCounted(fCur.obj)) return;
    KelType k = CheckTypeAndAuditObj(fCur.obj, total, c0, row);
    if (isContainer(k)) {
      fCur.state = kAuditGenericObject;
      total = saturatedAdd(total, DoObjOverhead(fCur.obj, c0, row));
      AddObjectToHash(fCur.obj);
    }
  } else if (!PopObjectAuditState(fAuditStack, fCur.obj, fCur.state, fCur.index, fCur.count,
                                  fCur.list, fCur.pending, &fSpareRecords)) {
    fCur.state = kAuditFinished;
  }
}

// Answers the bytes of an array, dictionary or stream together with what the key list lets the
// walk enter; any other kind raises LSErrCannotSize. An uncompressed indirect dictionary 12 0
// holding just /Count 15 costs 17 for its wrapping and 9 for the pair, so 26.
uint32_t SpaceAuditAgent::KelObjectAuditSpace(KelObj obj, uint32_t count,
                                              _t_SpaceAuditAtomData* list,
                                              _t_ItemByteCountIndices row, tagVtrnStack* stack) {
  volatile LSErrorCode error = 0;
  fAuditTotal = 0;
  fCur = AuditCursor();
  MI_DURING
  fCur.obj = obj;
  fCur.count = count;
  fCur.list = list;
  KelType kind = Kel_GetType(obj);
  if (kind == KelArray)
    fCur.state = kAuditNextElement;
  else if (kind == KelDict || kind == KelStream)
    fCur.state = kAuditDictionary;
  else
    Core_Raise(LSErrCannotSize);
  // Asked while the audit stack is still empty, so a direct object is judged by the traversal that
  // led to it.
  LSBool c0 = IsKelObjCompressed(obj, stack);
  fAuditTotal = saturatedAdd(fAuditTotal, DoObjOverhead(obj, c0, row));
  // Recorded before the walk, so a link back to the audited object is not followed into it again.
  AddObjectToHash(obj);
  while (fCur.state != kAuditFinished)
    AuditStep(stack, row, c0);
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  ClearObjectAuditStack(fAuditStack);
  // After a raise the cursor can still own a pending vector that no stack record knows of. After a
  // normal end it is null and the delete does nothing.
  delete fCur.pending;
  fCur.pending = nullptr;
  if (error) {
    // Children left over from the failed audit must not be charged to the next one.
    fFirstChildVector->RemoveAll();
    fSecondChildVector->RemoveAll();
    Core_Raise(error);
  }
  return fAuditTotal;
}

// ---------------------------------------------------------------- the file's header

void MovePastWhiteSpace(char*& p) {
  if (!*p) return;
  // Steps over the first character without looking at it, so the caller must know that it is white
  // space. The end of the text is never passed.
  ++p;
  while (*p && miIsspace(static_cast<unsigned char>(*p)))
    ++p;
}

void MovePastNonWhiteSpace(char*& p) {
  if (!*p) return;
  // The mirror of the above: the first character is passed unchecked and has to be part of a word.
  ++p;
  while (*p && !miIsspace(static_cast<unsigned char>(*p)))
    ++p;
}

// Walks back over the generation and the object number: for "%PDF" and a line end before "12 0
// obj", it answers the place of "12". An object number right at the start gives null, since the
// scan needs a character before it to see where it begins.
char* BackUpToObjIDAndGenNum(char* keyword, const char* start) {
  if (!keyword || !start || keyword <= start) return nullptr;
  char* p = keyword - 1;
  auto space = [](char ch) { return miIsspace(static_cast<unsigned char>(ch)) != 0; };
  while (p > start && space(*p)) // before "obj"
    --p;
  while (p > start && !space(*p)) // the generation
    --p;
  while (p > start && space(*p))
    --p;
  while (p > start && !space(*p)) // the object number
    --p;
  if (p <= start) return nullptr;
  return p + 1;
}

// Adds the second and fourth numbers, which are the lengths: "[500 80]" gives 80 and "[500 80 900
// 20]" gives 100. A third number without a fourth is ignored, and fewer than two give 0.
uint32_t TotalHintTableByteCount(char* p) {
  if (!p) return 0;
  if (*p && miIsspace(static_cast<unsigned char>(*p))) MovePastWhiteSpace(p);
  if (*p != '[') return 0;
  ++p;
  // Up to four whole numbers before the closing bracket: offset, length and, for a second
  // hint stream, offset, length. Values are bounded, so a hostile length cannot wrap.
  uint64_t numbers[4] = {0, 0, 0, 0};
  int n = 0;
  while (n < 4) {
    while (*p && miIsspace(static_cast<unsigned char>(*p)))
      ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') break;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      // Once the value reaches the 32-bit maximum it stops growing, but the digits are still
      // passed over, so the next number starts at the right place.
      if (v < UINT32_MAX) v = v * 10 + static_cast<uint64_t>(*p - '0');
      ++p;
    }
    // A negative number counts as 0 and one that is too large as the 32-bit maximum.
    numbers[n++] = negative || v > UINT32_MAX ? (negative ? 0 : UINT32_MAX) : v;
  }
  if (n < 2) return 0;
  uint64_t total = numbers[1] + (n >= 4 ? numbers[3] : 0);
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

// Writes the path of a traversal as text, such as "->Pages->Kids->[0]". An entry with neither a
// next key nor a next index adds nothing, and without a stack the text is empty.
char* GetTraversalString(tagVtrnStack* stack, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return buffer;
  buffer[0] = 0;
  if (!stack) return buffer;
  uint32_t count = Vantorin_TraversalStackGetCount(stack);
  for (uint32_t i = 0; i < count; ++i) {
    char piece[300];
    piece[0] = 0;
    if (Vantorin_TraversalStackHasNextObjKey(stack, i)) {
      const char* key = Core_AtomText(Vantorin_TraversalStackGetNextObjKey(stack, i));
      miSnprintfSAFE(piece, sizeof piece, "->%s", key ? key : "");
    } else if (Vantorin_TraversalStackHasNextObjIndex(stack, i)) {
      miSnprintfSAFE(piece, sizeof piece, "->[%u]",
                     Vantorin_TraversalStackGetNextObjIndex(stack, i));
    }
    // A piece that does not fit is left out.
    if (miStrlen(buffer) + miStrlen(piece) < size) miStrncatSAFE(buffer, piece, size);
  }
  return buffer;
}
