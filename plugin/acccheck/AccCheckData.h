// The records of one accessibility check: one per page (AccCheckData), one for the structure
// pass (AccStructCheckData) and one for the whole run (AccCheckResults). Their lists are made
// over the run allocator, and only for the checks that are switched on.
#ifndef PLUGIN_ACCCHECK_ACCCHECKDATA_H
#define PLUGIN_ACCCHECK_ACCCHECKDATA_H

#include "plugin/talm/genallocator.h"
#include "plugin/talm/talmdynarray.h"

#include "hostapi/hft.h"
#include "hostapi/records.h"
#include "hostapi/tables.h"

#include <cstdint>

// The run allocator: made by the first work call of the first check, released at unload.
extern TALMRefcountPointer<AllocatorBase> gpOpNewAllocator;
// Makes the run allocator when there is none yet; it becomes the strings' default allocator
// when they have none.
void AccCheckEnsureAllocator();
// Gives the run allocator up (and the strings' default, when it is the run allocator).
void AccCheckReleaseAllocator();

// What a page record checks, under the record's own names; every switch off to begin with.
struct AccPageSwitches {
  uint16_t bHasValidStructure = 0;
  uint16_t bCheckAltText = 0;
  uint16_t bCheckLang = 0;
  uint16_t bCheckStruct = 0;
  uint16_t bCheckCharEnc = 0;
  uint16_t bCheckFieldNames = 0;
  uint16_t bCheckTabOrder = 0;
};

struct AccCheckData {
  AccCheckData(PDPage page, const AccPageSwitches& switches, PDWordFinder wordFinder);
  ~AccCheckData();
  AccCheckData(const AccCheckData&) = delete;
  AccCheckData& operator=(const AccCheckData&) = delete;

  DynamicArray<PDEElement>* pLangElements = nullptr;
  DynamicArray<PDEElement>* pAltTextElements = nullptr;
  DynamicArray<KelObj>* pAltTextObjects = nullptr;
  DynamicArray<PDEElement>* pStructElements = nullptr;
  DynamicArray<KelObj>* pStructAnnots = nullptr;
  DynamicArray<LSFixedQuad>* pCharMapQuads = nullptr;
  DynamicArray<KelObj>* pFieldAnnots = nullptr;
  PDPage pPage;
  PDWordFinder pWordFinder;
  uint16_t bHasValidStructure;
  uint16_t bCheckStruct;
  uint16_t bCheckLang;
  uint16_t bCheckAltText;
  uint16_t bCheckCharEnc;
  uint16_t bCheckFieldNames;
  uint16_t bCheckTabOrder;
  uint16_t bAllTextLacksLang = 1;
  uint16_t bNoImageHasAlt = 1;
  uint16_t bNothingInStruct = 1;
  uint16_t bNoTextMapped = 1;
  uint16_t bNoFieldHasDesc = 1;
  uint16_t bTabOrderBad = 1;
  // The run's list of the annotations earlier pages checked (the run owns it; may be null): an
  // annotation that several pages list is checked on the first of them only.
  DynamicArray<KelObj>* pRunAnnots = nullptr;

private:
  void Release();
};

struct AccStructCheckData {
  AccStructCheckData(PDDoc doc, int32_t fromPage, int32_t toPage, uint16_t altText,
                     uint16_t validStruct);
  ~AccStructCheckData();
  AccStructCheckData(const AccStructCheckData&) = delete;
  AccStructCheckData& operator=(const AccStructCheckData&) = delete;

  // In list order 0 to 7.
  DynamicArray<KelObj>* pFigureNoAlt = nullptr;
  DynamicArray<KelObj>* pNestedAlt = nullptr;
  DynamicArray<KelObj>* pAltNoContent = nullptr;
  DynamicArray<KelObj>* pMisplacedTR = nullptr;
  DynamicArray<KelObj>* pMisplacedTHTD = nullptr;
  DynamicArray<KelObj>* pMisplacedLI = nullptr;
  DynamicArray<KelObj>* pMisplacedLblLBody = nullptr;
  DynamicArray<KelObj>* pAltHidesAnnots = nullptr;
  PDDoc pDoc;
  int32_t iFromPage;
  int32_t iToPage;
  uint16_t bCheckAltText;
  uint16_t bCheckValidStruct;

private:
  void Release();
};

// The bits of the accessibility security word (AccCheckResults::iSecurity).
enum : uint32_t {
  kAccSecurityRefused = 1,    // reading for accessibility was refused
  kAccSecurityGranted = 2,    // it was granted
  kAccSecurityNoComments = 4, // making comments was refused
};

struct AccCheckResults {
  uint16_t bCannotAnnotate = 0;
  uint16_t bHints = 1;
  uint16_t bHasValidStructure = 0;
  uint16_t bHasFonts = 0;
  uint32_t iSecurity = 0;
  uint16_t bHasProblems = 0;
  uint32_t iPageSections = 0;
  uint32_t iAltTextTotal = 0;
  uint32_t iFigureNoAltTotal = 0;
  uint32_t iNestedAltTotal = 0;
  uint32_t iAltNoContentTotal = 0;
  uint32_t iLangTotal = 0;
  uint32_t iStructTotal = 0;
  uint32_t iCharMapTotal = 0;
  uint32_t iFieldNameTotal = 0;
  uint32_t iTabOrderTotal = 0;
  uint32_t iMisplacedTRTotal = 0;
  uint32_t iMisplacedTHTDTotal = 0;
  uint32_t iMisplacedLITotal = 0;
  uint32_t iMisplacedLblLBodyTotal = 0;
  uint32_t iAltHidesAnnotsTotal = 0;
  uint16_t bDocAllTextLacksLang = 1;
  uint16_t bDocNoImageHasAlt = 1;
  uint16_t bDocNothingInStruct = 1;
  uint16_t bDocNoTextMapped = 1;
  uint16_t bDocNoFieldHasDesc = 1;
  uint16_t bDocTabOrderBad = 1;
  LSText pDocURL = nullptr;
  // The annotations checked so far in the run (AccCheckNewAnnotList; freed with the record).
  DynamicArray<KelObj>* pCheckedAnnots = nullptr;
};

// The run's list of checked annotations, made from the run allocator, and its release.
DynamicArray<KelObj>* AccCheckNewAnnotList();
void AccCheckDeleteAnnotList(DynamicArray<KelObj>*& list);

// The run's fold rules: a checked page with findings adds to the totals; every checked page
// ANDs the every-page flags; the structure pass sets the structure totals.
void AccCheckAddPageTotals(AccCheckResults& results, const AccCheckData& data);
void AccCheckFoldPageFlags(AccCheckResults& results, const AccCheckData& data);
void AccCheckSetStructTotals(AccCheckResults& results, const AccStructCheckData& sdata);

#endif
