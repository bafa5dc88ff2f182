// The findings of one accessibility check as the report reads them: one page's
// (AccCheckData), the structure pass's (AccStructCheckData) and the whole run's
// (AccCheckResults). Plain records; the check run makes, fills and deletes them.
#ifndef PLUGIN_ACCCHECK_ACCREPORTRECORDS_H
#define PLUGIN_ACCCHECK_ACCREPORTRECORDS_H

#include "plugin/talm/talmdynarray.h"

#include "hostapi/types.h"

#include <cstdint>

struct AccCheckData {
  DynamicArray<PDEElement>* pLangElements = nullptr;
  DynamicArray<PDEElement>* pAltTextElements = nullptr;
  DynamicArray<KelObj>* pAltTextObjects = nullptr;
  DynamicArray<PDEElement>* pStructElements = nullptr;
  DynamicArray<KelObj>* pStructAnnots = nullptr;
  DynamicArray<LSFixedQuad>* pCharMapQuads = nullptr;
  DynamicArray<KelObj>* pFieldAnnots = nullptr;
  PDPage pPage = nullptr;
  PDWordFinder pWordFinder = nullptr;
  uint16_t bHasValidStructure = 0;
  uint16_t bCheckStruct = 0;
  uint16_t bCheckLang = 0;
  uint16_t bCheckAltText = 0;
  uint16_t bCheckCharEnc = 0;
  uint16_t bCheckFieldNames = 0;
  uint16_t bCheckTabOrder = 0;
  uint16_t bAllTextLacksLang = 1;
  uint16_t bNoImageHasAlt = 1;
  uint16_t bNothingInStruct = 1;
  uint16_t bNoTextMapped = 1;
  uint16_t bNoFieldHasDesc = 1;
  uint16_t bTabOrderBad = 1;
};

struct AccStructCheckData {
  DynamicArray<KelObj>* pFigureNoAlt = nullptr;
  DynamicArray<KelObj>* pNestedAlt = nullptr;
  DynamicArray<KelObj>* pAltNoContent = nullptr;
  DynamicArray<KelObj>* pMisplacedTR = nullptr;
  DynamicArray<KelObj>* pMisplacedTHTD = nullptr;
  DynamicArray<KelObj>* pMisplacedLI = nullptr;
  DynamicArray<KelObj>* pMisplacedLblLBody = nullptr;
  DynamicArray<KelObj>* pAltHidesAnnots = nullptr;
  PDDoc pDoc = nullptr;
  int32_t iFromPage = 0;
  int32_t iToPage = 0;
  uint16_t bCheckAltText = 0;
  uint16_t bCheckValidStruct = 0;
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
};

#endif
