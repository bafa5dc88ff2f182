// Space Audit's agent: for each object the framework's walk hands it, it charges the bytes of
// the object and of what belongs to it to one result row; after the walk it adds what belongs
// to the file itself, and it turns the raw counts into bytes and shares of the file.
//
// The bytes are an estimate rebuilt from the objects (digits, delimiters, stream data, the
// frame of each indirect object), not a measurement of the file: the row "Unknown" takes what
// the estimate leaves of the file's size. docs/space-audit.md says how close it comes.
#ifndef PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITAGENT_H
#define PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITAGENT_H

#include "plugin/agents/spaceaudit/GenVectorTemplate.h"
#include "plugin/agents/spaceaudit/SpaceAuditAtoms.h"
#include "plugin/framework/docnavigator.h"
#include "plugin/util/miMemory.h"

#include <cstdint>

class GenericHashTable;
class GenericStack;
class IndexedStack;
class KelObjHashTable;

// The result rows; the byte-count array has one entry more, the file size.
enum _t_ItemByteCountIndices : uint32_t {
  kSAThumbnails = 0,
  kSAImages = 1,
  kSAOutlines = 2,
  kSAContentStreams = 3,
  kSAFonts = 4,
  kSAStructure = 5,
  kSALudoForms = 6,
  kSALinkAnnots = 7,
  kSAAnnots = 8,
  kSANamedDests = 9,
  kSAWebCapInfo = 10,
  kSAPageOverhead = 11,
  kSAColorSpace = 12,
  kSAXObjForms = 13,
  kSAPatterns = 14,
  kSAShadings = 15,
  kSAExtGState = 16,
  kSAPieceInfo = 17,
  kSAXRef = 18,
  kSAEmbeddedFiles = 19,
  kSAUnknown = 20,
  kSATotal = 21,
  kSAFileSize = 22, // only in the byte counts
  kSANoRow = 23,
};
const uint32_t kSANumPercents = 22; // rows 0-21
const uint32_t kSANumCounts = 23;   // rows 0-21 and the file size

// The steps of one object's audit.
enum _t_ObjectAuditState : uint32_t {
  kAuditDictionary = 0,    // a dictionary or stream to audit with the current list
  kAuditNextPair = 2,      // the next key and value
  kAuditNextElement = 3,   // the next array element
  kAuditGenericObject = 4, // the whole container, with no list
  kAuditChildren = 5,      // the children, with the current list
  kAuditNextPending = 6,   // the next child still to visit, or back to the parent
  kAuditFinished = 7,
};

typedef GenVectorTemplate<OPAQUE_64_BITS> SAVector;

class SpaceAuditAgent : public VantorinAgentObj, public CmiAlloc {
public:
  SpaceAuditAgent(PDDoc doc, LSBool showResults);
  ~SpaceAuditAgent() override;

  uint32_t ObjFound(KelObj obj, const tagPDFObjType* types, uint32_t typeCount, tagVtrnStack* stack,
                    KelObj* replacement) override;
  void PostProcess() override;

  // The final 23 counts and 22 percentages, as new arrays in host memory that the caller
  // frees; false when they cannot be had. The counts are finished on the first call.
  LSBool GetCounts(uint32_t& percentCount, float*& percents, uint32_t& countCount,
                   uint32_t*& counts);
  // Shows the results dialog when the agent was made to show it.
  void DisplayResults();
  void FreeMemory();
  LSBool IsValid() const;
  void SetShowResults(LSBool show) { fShowResults = show; }

  tagPDFObjType GetObjType(const tagPDFObjType* types, uint32_t typeCount) const;
  LSBool AddObjectToHash(KelObj obj);
  LSBool HasObjectBeenCounted(KelObj obj);

  static uint32_t SpaceAuditAgentWideHash(const void* key);
  static short SpaceAuditAgentHashCmp(const void* a, const void* b);

  // ---- byte accounting ----
  // The bytes of obj (a dictionary, array or stream) and of everything its key list attaches
  // to it; the caller adds them to the row. stack is the walk's traversal stack, or null.
  uint32_t KelObjectAuditSpace(KelObj obj, uint32_t count, _t_SpaceAuditAtomData* list,
                               _t_ItemByteCountIndices row, tagVtrnStack* stack);
  uint32_t DoInteger(KelObj obj, LSBool flag, uint32_t row);
  uint32_t DoFixed(KelObj obj, LSBool flag, uint32_t row);
  uint32_t DoString(KelObj obj, LSBool flag, uint32_t row);
  uint32_t DoName(KelObj obj, LSBool flag, uint32_t row);
  uint32_t DoObjOverhead(KelObj obj, LSBool flag, uint32_t row);
  uint32_t DoIndirectRef(KelObj obj, LSBool flag, uint32_t row);
  uint32_t DoStream(KelObj obj);
  uint32_t DoNameFromString(const char* s);
  void AuditScalarObj(KelObj obj, KelType kind, uint32_t& total, LSBool flag, uint32_t row);
  KelType CheckTypeAndAuditObj(KelObj obj, uint32_t& total, LSBool flag, uint32_t row);
  LSBool IsKelObjCompressed(KelObj obj, tagVtrnStack* stack);
  LSBool IsScalarKelObjCompressed(KelObj obj, LSBool flag);
  LSBool FindFirstIndirectAncestorInAuditStack(KelObj* out);
  LSBool FindFirstIndirectAncestorInFrelterStack(KelObj* out, tagVtrnStack* stack);
  LSBool IsKelNameInList(KelObj name, _t_AuditBehavior& behaviour, uint32_t count,
                         _t_SpaceAuditAtomData* list, uint32_t& subCount,
                         _t_SpaceAuditAtomData*& subList);
  static uint32_t GetAtomListFromPDFObjType(tagPDFObjType type, _t_SpaceAuditAtomData*& list);

  // The raw counts as they stand (rows 0-21, the file size), and the compressed bytes.
  const uint32_t* RawCounts() const { return fByteCounts; }
  const uint32_t* CompressedCounts() const { return fCompressedCounts; }
  void AddToRow(uint32_t row, uint64_t bytes);
  // Replaces the raw counts and the compressed bytes (kSANumCounts each), for tests of the
  // final arithmetic.
  void SetRawCounts(const uint32_t* counts, const uint32_t* compressed);
  // The bucket count of the table of counted indirect objects (0 when it was not made).
  uint32_t CountedIndirectBuckets() const;

  static const tagPDFObjType* const s_hAgentObjects;
  static const uint32_t s_iNumAgentObjects = 137;
  static uint16_t s_bDoAtomListInit;

  SpaceAuditAgent(const SpaceAuditAgent&) = delete;
  SpaceAuditAgent& operator=(const SpaceAuditAgent&) = delete;

  // One object's audit in progress; kept in the agent so that the audit's exception handler
  // can free what it holds.
  struct AuditCursor {
    KelObj obj;
    _t_ObjectAuditState state;
    uint32_t index;
    uint32_t count;
    _t_SpaceAuditAtomData* list;
    SAVector* pending;
  };

private:
  void AddCompressed(uint32_t row, uint32_t bytes);
  uint32_t DoNullOrBoolean(KelObj obj, KelType kind, LSBool flag, uint32_t row);
  void AuditStep(tagVtrnStack* stack, _t_ItemByteCountIndices row, LSBool c0);
  void AuditDictionary();
  void AuditNextPair(_t_ItemByteCountIndices row, LSBool c, LSBool c0);
  void AuditNextElement(_t_ItemByteCountIndices row, LSBool c, LSBool c0);
  void AuditContainer(_t_ItemByteCountIndices row, LSBool c);
  void AuditNextPending(_t_ItemByteCountIndices row, LSBool c0);
  void Enter(KelObj x, _t_ObjectAuditState state);
  _t_ObjectAuditState StateForBehaviour(_t_AuditBehavior behaviour, KelType kind, uint32_t subCount,
                                        _t_SpaceAuditAtomData* subList, bool keepListForChildren);

  // Pending lists of dictionaries finished, emptied, for the next dictionaries' pairs.
  SAVector* TakePending();
  void GivePending(SAVector* v);
  static constexpr uint32_t kSparePending = 16;
  SAVector* fSparePending[kSparePending] = {};
  uint32_t fSparePendingCount = 0;
  void* fSpareRecords = nullptr; // audit stack records popped, for the next pushes

  SAVector* fFirstChildVector;
  SAVector* fSecondChildVector;
  KelObjHashTable* fCountedIndirects;
  GenericHashTable* fCountedDirects;
  IndexedStack* fAuditStack;
  GenericStack* fKeyListStack;
  // IsKelNameInList's answers by list and name (the key lists are constant data): most
  // objects' keys are looked up in the same few lists.
  struct NameInListAnswer {
    const _t_SpaceAuditAtomData* list = nullptr; // null: empty slot
    uint32_t count = 0;
    LSAtom atom = 0;
    LSBool found = 0;
    _t_AuditBehavior behaviour{};
    uint32_t subCount = 0;
    _t_SpaceAuditAtomData* subList = nullptr;
  };
  static constexpr uint32_t kNameInListAnswers = 1024;
  NameInListAnswer fNameInList[kNameInListAnswers];
  uint32_t* fByteCounts;       // kSANumCounts
  uint32_t* fCompressedCounts; // kSANumCounts
  LSBool fShowResults;
  LSBool fCountsFinal;
  PDDoc fDoc;
  AuditCursor fCur;
  uint32_t fAuditTotal;
};

// Free functions of the agent.
char* GetTraversalString(tagVtrnStack* stack, char* buffer, uint32_t size);
char* BackUpToObjIDAndGenNum(char* keyword, const char* start);
void MovePastWhiteSpace(char*& p);
void MovePastNonWhiteSpace(char*& p);
uint32_t TotalHintTableByteCount(char* p);
// The digits of n: 1 up to 9, 2 up to 99, ... 10 above 999,999,999.
uint32_t SpaceAuditDigits(uint32_t n);
// The linearization dictionary's bytes and the hint streams' lengths, read from the first
// bytes of a linearized file (head, n bytes): the dictionary's "N G obj ... endobj" span
// plus the lengths its /H entry names. 0 when the text holds no such object.
uint32_t SpaceAuditLinearizationBytes(const char* head, uint32_t n, uint32_t* hintBytes);

// The procedures of Kel 4 used by the audit (the client is a collector or a counter).
LSBool EnumAllAndReturnAllObjsProc(KelObj a, KelObj b, void* collector);
LSBool EnumAllDontStepIntoComplexIndirectsProc(KelObj a, KelObj b, void* counter);
// Links each key list to the lists it cannot name statically; once per process.
void SpaceAuditInitToWalkAtoms();

// The audit stack's records and the key-list stack's records (host memory).
// spare (may be null): a chain of records popped before, used by the next pushes; the
// owner frees it with FreeAuditRecords.
LSBool PushObjectAuditState(GenericStack* stack, KelObj* obj, _t_ObjectAuditState state,
                            uint32_t index, uint32_t count, _t_SpaceAuditAtomData* list,
                            SAVector* pending, void** spare = nullptr);
LSBool PopObjectAuditState(GenericStack* stack, KelObj& obj, _t_ObjectAuditState& state,
                           uint32_t& index, uint32_t& count, _t_SpaceAuditAtomData*& list,
                           SAVector*& pending, void** spare = nullptr);
void ClearObjectAuditStack(GenericStack* stack);
void FreeAuditRecords(void** spare);
LSBool PushAtomListEnumState(GenericStack* stack, uint32_t index, uint32_t count,
                             _t_SpaceAuditAtomData* list);
LSBool PopAtomListEnumState(GenericStack* stack, uint32_t& index, uint32_t& count,
                            _t_SpaceAuditAtomData*& list);
void ClearAtomListEnumStack(GenericStack* stack);

#endif
