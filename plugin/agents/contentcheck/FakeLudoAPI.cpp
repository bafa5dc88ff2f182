/*
 * Edits the underlying dictionaries of images and widgets directly and tells the host about each
 * change. Image functions go through one helper that insists on a stream before its dictionary is
 * read.
 */
#include "FakeLudoAPI.h"

#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miHFT.h"

namespace {

KelObj streamDictOf(KelObj image) {
  if (Kel_GetType(image) != KelStream) Core_Raise(LSErrGeneral);
  return Kel_StreamDict(image);
}

} // namespace

uint32_t ImageCountAlternates(KelObj image) {
  KelObj alternates = Kel_DictGet(streamDictOf(image), Alternates_K);
  if (Kel_GetType(alternates) != KelArray) return 0;
  int32_t n = Kel_ArrayLength(alternates);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

uint32_t ImageRemoveAlternates(PDPage page, KelObj image, unsigned short onPage) {
  KelObj dict = streamDictOf(image);
  KelObj alternates = Kel_DictGet(dict, Alternates_K);
  // Only a missing or null entry ends here; any other non-array value is still removed, with 0 as
  // the answer.
  if (Kel_GetType(alternates) == KelNull) return 0;
  uint32_t n = 0;
  if (Kel_GetType(alternates) == KelArray) {
    int32_t length = Kel_ArrayLength(alternates);
    n = length > 0 ? static_cast<uint32_t>(length) : 0;
  }
  // The length was read beforehand, while the entry was still in the dictionary.
  Kel_DictRemove(dict, Alternates_K);
  PDModel_PageImagesChanged(page, onPage);
  return n;
}

void PDWidgetAnnotRemoveAction(PDAnnot widget) {
  KelObj obj = PDModel_AnnotGetKelObj(widget);
  if (Kel_GetType(obj) != KelDict) Core_Raise(LSErrGeneral);
  // The removal stands between the will-change and did-change calls, both naming the same key.
  PDModel_AnnotWillChange(widget, Core_Atom("A"));
  Kel_DictRemove(obj, Core_Atom("A"));
  PDModel_AnnotDidChange(widget, Core_Atom("A"), 0);
}
