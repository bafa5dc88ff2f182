/*
 * Runs one content search from options to report. Creating a run reads the options from the
 * settings cabinet, turns them into object types, and gives an agent those types and a results
 * table to fill; the agent is then registered with the traversal, which starts at the document's
 * catalog. The caller steps the walk until it is over, and finishing turns the results into lines
 * for the report procedure. The agent, types and results belong to the run and are released
 * together, but a traversal passed in by the caller is not destroyed.
 */
#include "VirusCheck.h"

#include "ResultsHash.h"
#include "VirusCheckAgent.h"
#include "VirusCheckPIUIStrings.h"
#include "VirusCheckUI.h"

#include "plugin/framework/frelterhft.h"
#include "plugin/framework/listobj.h"
#include "plugin/framework/objtypes.h"
#include "plugin/shell/miFrame.h"

namespace {

// Host memory for n words; n = 0 asks for nothing, so the answer for an empty request never
// matters.
template <class T> T* newWords(uint32_t n) {
  if (n == 0) return nullptr;
  // Keeps the byte count within 32 bits: for a 4-byte T the largest n let through is 1073741823.
  if (n > UINT32_MAX / sizeof(T)) Core_Raise(LSErrNoMemory);
  void* p = LudoSupport_Malloc(static_cast<uint32_t>(n * sizeof(T)));
  if (!p) Core_Raise(LSErrNoMemory);
  return static_cast<T*>(p);
}

struct EnumState {
  VirusCheckResultsProc proc;
  const void* data;
};

void ResultsHashCallbackProc(const void* key, const void* value, void* state) {
  auto* s = static_cast<EnumState*>(state);
  if (!value || !s->proc) return;
  const auto* r = static_cast<const tagResultsData*>(value);
  s->proc(ResultsHashTable::TypeOf(key), r->found, r->removed, s->data);
}

} // namespace

VirusCheck::VirusCheck(const tagVCOption* options, unsigned long count, LSProgressMonitor monitor,
                       void* monitorData, LVCancelProc cancelProc, void* cancelData)
    : fOwnsTraversal(0), fInitialised(0), fRepair(0), fTraversal(nullptr), fOptions(nullptr),
      fOptionCount(0), fTypes(nullptr), fTypeCount(0), fMonitor(monitor), fMonitorData(monitorData),
      fCancelProc(cancelProc), fCancelData(cancelData), fAgent(nullptr), fResults(nullptr) {
  SetParameters(options, count);
}

VirusCheck::~VirusCheck() {
  fInitialised = 0;
  ReleaseWalk();
  LSIfNotNullFree(fOptions);
  fOptions = nullptr;
}

// The traversal goes first because the agent's record is registered with it, and the agent goes
// before the types and results it was given. Each field is cleared, so the destructor can call
// this again after a failed Init.
void VirusCheck::ReleaseWalk() {
  if (fOwnsTraversal && fTraversal) Vantorin_VantorinDestroy(fTraversal);
  fTraversal = nullptr;
  fOwnsTraversal = 0;
  delete fAgent;
  fAgent = nullptr;
  LSIfNotNullFree(fTypes);
  fTypes = nullptr;
  fTypeCount = 0;
  delete fResults;
  fResults = nullptr;
}

// The old array is freed before the new one is filled, so `options` must not point into it. The
// count stays 0 until the copy is complete, so a raise on the way leaves an empty set.
void VirusCheck::SetParameters(const tagVCOption* options, unsigned long count) {
  LSIfNotNullFree(fOptions);
  fOptions = nullptr;
  fOptionCount = 0;
  if (count > UINT32_MAX) Core_Raise(LSErrBadParameter);
  fOptions = newWords<tagVCOption>(static_cast<uint32_t>(count));
  for (unsigned long i = 0; i < count; ++i)
    fOptions[i] = options ? options[i] : kVCOptionNone;
  fOptionCount = static_cast<uint32_t>(count);
}

uint16_t VirusCheck::GetObjectTypes(const tagVCOption* options, unsigned long count,
                                    GenericList* types) {
  return VirusCheckGetObjectTypes(options, count, types);
}

void VirusCheck::Init(uint16_t repair, PDDoc doc, tagVantorin* traversal) {
  // A second call changes nothing, not even the repair choice or the document.
  if (fInitialised) return;
  fRepair = repair;
  MI_DURING
  if (traversal) {
    fTraversal = traversal;
    fOwnsTraversal = 0;
  } else {
    fOwnsTraversal = 1;
    fTraversal = Vantorin_VantorinCreate(nullptr);
    // No traversal means the framework is not running: a walk through nothing would report
    // "No objects were found." without having looked.
    if (!fTraversal) Core_Raise(LSErrFrameworkEnded);
  }
  CreateAgent();
  if (fAgent && !Vantorin_VantorinRegisterAgent(fTraversal, fAgent->GetRecord(), VantorinClassify))
    Core_Raise(LSErrGeneral);
  SetActiveDoc(doc);
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  // The error code has already been read, so the clean-up cannot alter what is raised.
  ReleaseWalk();
  Core_Raise(code);
  MI_END_HANDLER
  fInitialised = 1;
}

uint16_t VirusCheck::CreateAgent() {
  delete fAgent;
  fAgent = nullptr;
  GenericList* volatile list = nullptr;
  MI_DURING
  list = new GenericList(20);
  // When no object types result, fAgent stays null and the answer is still 1; the callers test
  // fAgent instead.
  if (GetObjectTypes(fOptions, fOptionCount, list) == 1 && list->GetCount() > 0) {
    delete fResults;
    fResults = nullptr;
    fResults = new ResultsHashTable();
    LSIfNotNullFree(fTypes);
    // Cleared before the allocation: if that raises, ReleaseWalk finds null here and not the block
    // just freed.
    fTypes = nullptr;
    fTypeCount = 0;
    fTypes = newWords<tagPDFObjType>(list->GetCount());
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      // The list holds type numbers cast to pointers, so a type of 0 would look like a missing
      // item and raise.
      void* item = list->GetItemByIndex(i);
      if (!item) Core_Raise(LSErrGeneral);
      fTypes[i] = static_cast<tagPDFObjType>(reinterpret_cast<uintptr_t>(item));
    }
    fTypeCount = list->GetCount();
    fAgent = new VirusCheckAgent(fTypes, fTypeCount, fRepair, fResults, fMonitor, fMonitorData,
                                 fCancelProc, fCancelData);
  }
  delete list;
  list = nullptr;
  MI_HANDLER
  delete list;
  MI_RERAISE();
  MI_END_HANDLER
  return 1;
}

void VirusCheck::SetActiveDoc(PDDoc doc) {
  KelDoc kd = PDModel_DocGetKelDoc(doc);
  KelObj catalog = Kel_Catalog(kd);
  Vantorin_VantorinSetStart(fTraversal, catalog, kPDFTypeCatalog);
}

uint16_t VirusCheck::Step(unsigned long n) {
  // Stepping is limited to a traversal this run created; with one passed to Init it raises.
  if (!fOwnsTraversal || !fInitialised) Core_Raise(LSErrGeneral);
  if (n == 0) return 0;
  // Without an agent there is nothing to find: the walk would only cost time.
  if (!fAgent) return 1;
  uint16_t done = 0;
  // Stops early at the end of the walk: with n at 100 and the end reached on the third call, only
  // three calls are made.
  for (unsigned long i = 0; i < n && !done; ++i)
    done = Vantorin_VantorinNextObj(fTraversal) ? 1 : 0;
  return done;
}

unsigned long VirusCheck::GetPercentDone() {
  if (!fInitialised) Core_Raise(LSErrGeneral);
  if (!fAgent) return 100;
  float p = Vantorin_VantorinGetPercentDone(fTraversal);
  // Written as a negation so that a NaN also gives 0. Fractions are cut off, so 99.9 gives 99 and
  // 100 appears only when the traversal reports it.
  if (!(p > 0.0f)) return 0;
  return p >= 100.0f ? 100 : static_cast<unsigned long>(p);
}

void VirusCheck::EnumResults(VirusCheckResultsProc proc, const void* data) {
  // A run that made no agent has no results table, so the procedure is not called at all.
  if (!fResults) return;
  EnumState state{proc, data};
  fResults->EnumerateTable(&ResultsHashCallbackProc, &state);
}

bool VirusCheck::Cancelled() const {
  return fAgent && fAgent->Cancelled();
}

// ---- the plain-function interface ----

VirusCheck* VirusCheckCreate(LSCab settings, PDDoc doc, LSProgressMonitor monitor,
                             void* monitorData, LVCancelProc cancelProc, void* cancelData) {
  // Both pointers are volatile because the handler reads them after a longjmp to decide what to
  // free.
  VirusCheck* volatile run = nullptr;
  tagVCOption* volatile options = nullptr;
  MI_DURING
  long count = CabOptionsGetCount(settings);
  if (count < 0) Core_Raise(LSErrGeneral);
  uint16_t repair = LSExtra_CabGetBool(settings, kVCKeyShouldRepair, 0) ? 1 : 0;
  options = newWords<tagVCOption>(static_cast<uint32_t>(count));
  // A shorter read would leave unset elements in the array, so any mismatch in the count raises.
  if (CabOptionsGet(settings, options, static_cast<uint32_t>(count)) !=
      static_cast<uint32_t>(count))
    Core_Raise(LSErrGeneral);
  run = new VirusCheck(options, static_cast<unsigned long>(count), monitor, monitorData, cancelProc,
                       cancelData);
  run->Init(repair, doc, nullptr);
  // The run made its own copy in SetParameters, so this array is no longer needed.
  LSIfNotNullFree(options);
  options = nullptr;
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  LSIfNotNullFree(options);
  delete run;
  Core_Raise(code);
  MI_END_HANDLER
  return run;
}

// Init has already set the start from its document; this sets it again, from the document given
// here.
void VirusCheckStart(VirusCheck* run, PDDoc doc) {
  if (!run) Core_Raise(LSErrGeneral);
  run->SetActiveDoc(doc);
}

unsigned long VirusCheckGetPercentDone(VirusCheck* run) {
  if (!run) Core_Raise(LSErrGeneral);
  return run->GetPercentDone();
}

void VirusCheckFinish(VirusCheck** run, VirusCheckReportProc reportProc, unsigned short report,
                      void* data) {
  if (!run || !*run) return;
  // A failure is only noted at first, and raised again at the end once the lines and the run have
  // been freed.
  volatile LSErrorCode failed = 0;
  if (report && reportProc && data) {
    GenericList* volatile lines = nullptr;
    MI_DURING
    lines = new GenericList(20);
    VirusCheckResultsState state{lines, 1, (*run)->GetRepair()};
    (*run)->EnumResults(&ResultsEnumProc, &state);
    // The run can go before the report, since the lines and the state hold what DisplayResults is
    // given. Clearing the caller's pointer keeps the later delete from running a second time.
    delete *run;
    *run = nullptr;
    DisplayResults(lines, state.allRemoved, state.repair, reportProc, data);
    MI_HANDLER
    failed = MI_ERRORCODE;
    MI_END_HANDLER
    if (lines) {
      // The list's items are freed one by one here, before the list itself.
      for (uint32_t i = 0; i < lines->GetCount(); ++i)
        LSIfNotNullFree(lines->GetItemByIndex(i));
      delete lines;
    }
  }
  // Reached with a run still present when no report was wanted or when collecting the lines
  // raised.
  if (*run) {
    delete *run;
    *run = nullptr;
  }
  if (failed) Core_Raise(failed);
}
