// The content detector's run: it turns the chosen options into the object types its agent
// registers for, owns the traversal and the per-type results, steps the walk, and at the end
// hands the results lines to a report procedure.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECK_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECK_H

#include "VirusCheckOptions.h"

#include "hostapi/ludoview.h"
#include "hostapi/vantorin.h"
#include "plugin/util/miMemory.h"

class GenericList;
class ResultsHashTable;
class VirusCheckAgent;

// A report procedure: (severity, error code, summary, details text, details cabinet, data);
// it takes over what it is given.
typedef LVCmdReportProc VirusCheckReportProc;
typedef void (*VirusCheckResultsProc)(unsigned long type, unsigned long found,
                                      unsigned long removed, const void* data);

class VirusCheck : public CmiAlloc {
public:
  VirusCheck(const tagVCOption* options, unsigned long count, LSProgressMonitor monitor,
             void* monitorData, LVCancelProc cancelProc, void* cancelData);
  virtual ~VirusCheck();
  VirusCheck(const VirusCheck&) = delete;
  VirusCheck& operator=(const VirusCheck&) = delete;

  void SetParameters(const tagVCOption* options, unsigned long count);
  // Creates (or takes) the traversal, makes the agent, registers it and points the walk at
  // the document's catalog. A framework that is not running raises LSErrFrameworkEnded;
  // options that stand for no object type make no agent, and the walk then finds nothing.
  void Init(uint16_t repair, PDDoc doc, tagVantorin* traversal);
  uint16_t CreateAgent();
  void SetActiveDoc(PDDoc doc);
  // Up to n steps of the walk; 1 when it is over (the agent's post-processing included).
  uint16_t Step(unsigned long n);
  unsigned long GetPercentDone();
  void EnumResults(VirusCheckResultsProc proc, const void* data);
  static uint16_t GetObjectTypes(const tagVCOption* options, unsigned long count,
                                 GenericList* types);

  uint16_t GetRepair() const { return fRepair; }
  tagVantorin* GetTraversal() const { return fTraversal; }
  VirusCheckAgent* GetAgent() const { return fAgent; }
  // The agent's post-processing stopped at a cancel; false when there is no agent.
  bool Cancelled() const;
  const tagPDFObjType* GetTypes() const { return fTypes; }
  uint32_t GetTypeCount() const { return fTypeCount; }

private:
  void ReleaseWalk();

  uint16_t fOwnsTraversal;
  uint16_t fInitialised;
  uint16_t fRepair;
  tagVantorin* fTraversal;
  tagVCOption* fOptions;
  uint32_t fOptionCount;
  tagPDFObjType* fTypes;
  uint32_t fTypeCount;
  LSProgressMonitor fMonitor;
  void* fMonitorData;
  LVCancelProc fCancelProc;
  void* fCancelData;
  VirusCheckAgent* fAgent;
  ResultsHashTable* fResults;
};

// The plain-function interface the command's work procedure uses.
VirusCheck* VirusCheckCreate(LSCab settings, PDDoc doc, LSProgressMonitor monitor,
                             void* monitorData, LVCancelProc cancelProc, void* cancelData);
void VirusCheckStart(VirusCheck* run, PDDoc doc);
unsigned long VirusCheckGetPercentDone(VirusCheck* run);
// Reports the results (when report is set and a procedure and data are given) and deletes the
// run in every case.
void VirusCheckFinish(VirusCheck** run, VirusCheckReportProc reportProc, unsigned short report,
                      void* data);

#endif
