#include "AccCheckData.h"

#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmstring.h"

#include <new>

TALMRefcountPointer<AllocatorBase> gpOpNewAllocator;

void AccCheckEnsureAllocator() {
  if (!gpOpNewAllocator) gpOpNewAllocator = GenericOpNewAllocator::Construct();
  // Strings made without an answerer of their own draw from the run allocator, unless another
  // allocator was installed for them first.
  if (!DefaultStringAnswerer().GetAllocator()) TALMStringSetDefaultAllocator(gpOpNewAllocator);
}

void AccCheckReleaseAllocator() {
  if (gpOpNewAllocator && DefaultStringAnswerer().GetAllocator() == gpOpNewAllocator)
    TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
  gpOpNewAllocator = nullptr;
}

namespace {

const uint32_t kListCapacity = 1024;
const uint32_t kListStep = 1024;

// A new empty list over the run allocator; an allocation that fails throws.
template <class T> DynamicArray<T>* NewList() {
  AccCheckEnsureAllocator();
  return new DynamicArray<T>(gpOpNewAllocator, kListCapacity, kListStep);
}

template <class T> void DeleteList(DynamicArray<T>*& list) {
  delete list;
  list = nullptr;
}

template <class T> uint32_t SizeOf(const DynamicArray<T>* list) {
  return list ? list->GetCount() : 0;
}

} // namespace

AccCheckData::AccCheckData(PDPage page, const AccPageSwitches& on, PDWordFinder wordFinder)
    : pPage(page), pWordFinder(wordFinder), bHasValidStructure(on.bHasValidStructure),
      bCheckStruct(on.bCheckStruct), bCheckLang(on.bCheckLang), bCheckAltText(on.bCheckAltText),
      bCheckCharEnc(on.bCheckCharEnc), bCheckFieldNames(on.bCheckFieldNames),
      bCheckTabOrder(on.bCheckTabOrder) {
  // A list that cannot be made is the host's out-of-memory error, after the lists already
  // made are given back.
  try {
    if (bCheckAltText) {
      pAltTextElements = NewList<PDEElement>();
      pAltTextObjects = NewList<KelObj>();
    }
    if (bCheckLang) pLangElements = NewList<PDEElement>();
    if (bCheckStruct) {
      pStructElements = NewList<PDEElement>();
      pStructAnnots = NewList<KelObj>();
    }
    if (bCheckCharEnc) pCharMapQuads = NewList<LSFixedQuad>();
    if (bCheckFieldNames) pFieldAnnots = NewList<KelObj>();
  } catch (...) {
    Release();
    throw TALMMemoryException();
  }
}

AccCheckData::~AccCheckData() {
  Release();
}

void AccCheckData::Release() {
  DeleteList(pLangElements);
  DeleteList(pAltTextElements);
  DeleteList(pAltTextObjects);
  DeleteList(pStructElements);
  DeleteList(pStructAnnots);
  DeleteList(pCharMapQuads);
  DeleteList(pFieldAnnots);
}

AccStructCheckData::AccStructCheckData(PDDoc doc, int32_t fromPage, int32_t toPage,
                                       uint16_t altText, uint16_t validStruct)
    : pDoc(doc), iFromPage(fromPage), iToPage(toPage), bCheckAltText(altText),
      bCheckValidStruct(validStruct) {
  try {
    if (bCheckAltText) {
      pFigureNoAlt = NewList<KelObj>();
      pNestedAlt = NewList<KelObj>();
      pAltNoContent = NewList<KelObj>();
    }
    if (bCheckValidStruct) {
      pMisplacedTR = NewList<KelObj>();
      pMisplacedTHTD = NewList<KelObj>();
      pMisplacedLI = NewList<KelObj>();
      pMisplacedLblLBody = NewList<KelObj>();
      pAltHidesAnnots = NewList<KelObj>();
    }
  } catch (...) {
    Release();
    throw TALMMemoryException();
  }
}

AccStructCheckData::~AccStructCheckData() {
  Release();
}

void AccStructCheckData::Release() {
  DeleteList(pFigureNoAlt);
  DeleteList(pNestedAlt);
  DeleteList(pAltNoContent);
  DeleteList(pMisplacedTR);
  DeleteList(pMisplacedTHTD);
  DeleteList(pMisplacedLI);
  DeleteList(pMisplacedLblLBody);
  DeleteList(pAltHidesAnnots);
}

void AccCheckAddPageTotals(AccCheckResults& r, const AccCheckData& d) {
  if (d.bCheckAltText) r.iAltTextTotal += SizeOf(d.pAltTextElements) + SizeOf(d.pAltTextObjects);
  if (d.bCheckLang) r.iLangTotal += SizeOf(d.pLangElements);
  if (d.bCheckStruct) r.iStructTotal += SizeOf(d.pStructElements) + SizeOf(d.pStructAnnots);
  if (d.bCheckCharEnc) r.iCharMapTotal += SizeOf(d.pCharMapQuads);
  if (d.bCheckFieldNames) r.iFieldNameTotal += SizeOf(d.pFieldAnnots);
  if (d.bCheckTabOrder && d.bTabOrderBad) r.iTabOrderTotal += 1;
}

void AccCheckFoldPageFlags(AccCheckResults& r, const AccCheckData& d) {
  auto keep = [](uint16_t& docFlag, bool pageHolds) {
    if (!pageHolds) docFlag = 0;
  };
  keep(r.bDocAllTextLacksLang, d.bAllTextLacksLang && d.bCheckLang && SizeOf(d.pLangElements));
  keep(r.bDocNoImageHasAlt, d.bNoImageHasAlt && d.bCheckAltText &&
                                SizeOf(d.pAltTextElements) + SizeOf(d.pAltTextObjects));
  keep(r.bDocNothingInStruct,
       d.bNothingInStruct && d.bCheckStruct && SizeOf(d.pStructElements) + SizeOf(d.pStructAnnots));
  keep(r.bDocNoTextMapped, d.bNoTextMapped && d.bCheckCharEnc && SizeOf(d.pCharMapQuads));
  keep(r.bDocNoFieldHasDesc, d.bNoFieldHasDesc && d.bCheckFieldNames && SizeOf(d.pFieldAnnots));
  keep(r.bDocTabOrderBad, d.bTabOrderBad && d.bCheckTabOrder);
}

void AccCheckSetStructTotals(AccCheckResults& r, const AccStructCheckData& s) {
  r.iFigureNoAltTotal = SizeOf(s.pFigureNoAlt);
  r.iNestedAltTotal = SizeOf(s.pNestedAlt);
  r.iAltNoContentTotal = SizeOf(s.pAltNoContent);
  r.iMisplacedTRTotal = SizeOf(s.pMisplacedTR);
  r.iMisplacedTHTDTotal = SizeOf(s.pMisplacedTHTD);
  r.iMisplacedLITotal = SizeOf(s.pMisplacedLI);
  r.iMisplacedLblLBodyTotal = SizeOf(s.pMisplacedLblLBody);
  r.iAltHidesAnnotsTotal = SizeOf(s.pAltHidesAnnots);
}

DynamicArray<KelObj>* AccCheckNewAnnotList() {
  return NewList<KelObj>();
}

void AccCheckDeleteAnnotList(DynamicArray<KelObj>*& list) {
  DeleteList(list);
}
