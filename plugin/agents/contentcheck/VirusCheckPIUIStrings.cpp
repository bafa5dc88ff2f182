/*
 * Supplies the detector's texts and builds the result lines of a run. Names and formats come from
 * the string dictionary, with built-in formats standing in where an entry is absent or does not
 * fit. ResultsEnumProc is called for one object type at a time, has GetResultsString make the line
 * and adds it to the caller's list.
 */
#include "VirusCheckPIUIStrings.h"

#include "plugin/framework/listobj.h"
#include "plugin/framework/objtypes.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miStrings.h"

#include <climits>

namespace {

struct PDFTypeToString {
  uint32_t type;
  uint16_t message;
};

// Looked up in row order.
const PDFTypeToString pPDFTypeToString[] = {
    {kPDFType_FileAttachmentAnnot, IDS_VIRUSCHECK_FILEATTACHANNOTATION},
    {kPDFType_Annot, IDS_VIRUSCHECK_ANNOTATION},
    {kPDFType_LaunchAction, IDS_VIRUSCHECK_LAUNCHACTION},
    {kPDFType_JavaScriptAction, IDS_VIRUSCHECK_JAVASCRIPTACTION},
    {kPDFType_ImageXObject, IDS_VIRUSCHECK_ALTIMAGE},
    {kPDFType_URIAction, IDS_VIRUSCHECK_URIACTION},
    {kPDFType_GoToRAction, IDS_VIRUSCHECK_GOTORACTION},
    {kPDFType_MovieAnnot, IDS_VIRUSCHECK_MOVIEANNOTATION},
    {kPDFType_SoundAnnot, IDS_VIRUSCHECK_SOUNDANNOTATION},
    {kPDFType_SubmitFormAction, IDS_VIRUSCHECK_FORMSUBMITACTION},
    {kPDFType_ImportDataAction, IDS_VIRUSCHECK_FORMIMPORTACTION},
    {kPDFType_ResetFormAction, IDS_VIRUSCHECK_FORMRESETACTION},
    {kPDFType_EmbeddedFiles, IDS_VIRUSCHECK_EMBEDDEDOBJ},
    {kPDFType_EmbeddedDataObject, IDS_VIRUSCHECK_EMBEDDEDOBJ},
};

// The formats come from the string dictionary, which the host may override: a format is used
// only when its conversions are exactly the ones the line supplies ("d", "s" ...), else the
// built-in text stands in.
bool formatFits(const char* format, const char* conversions) {
  // For "ds", "%d %s(s) Found" fits, while "%5d %s" does not, because the character right after
  // the percent sign must be the conversion itself. A doubled percent sign is plain text and uses
  // up no conversion.
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    if (*conversions == 0 || p[1] != *conversions) return false;
    ++conversions;
    ++p;
  }
  return *conversions == 0;
}

// The formats print with %d, so a count too large for an int is shown as INT_MAX instead of
// turning negative.
int asInt(unsigned long v) {
  return v > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

} // namespace

uint16_t GetPDFTypeFriendlyString(unsigned long type, char* buffer, unsigned short size) {
  for (const PDFTypeToString& row : pPDFTypeToString)
    if (row.type == type) {
      // A known type whose text cannot be read still answers 1, with an empty name.
      if (!mdGetString(row.message, buffer, size) && buffer && size) buffer[0] = 0;
      return 1;
    }
  return 0;
}

void GetVCOptionString(uint32_t option, char* buffer, unsigned short size) {
  if (!buffer || !size) return;
  buffer[0] = 0;
  if (option > 17) return;
  // The option names must have consecutive message ids in option order, since the id is the base
  // plus the number.
  if (!mdGetString(static_cast<StrIDS>(kVCMsgOptionBase + option), buffer, size)) buffer[0] = 0;
}

void GetRepairString(unsigned short repair, char* buffer, unsigned short size) {
  if (!buffer || !size) return;
  if (!mdGetString(repair ? kVCMsgRepair : kVCMsgAnalyze, buffer, size)) buffer[0] = 0;
}

char* GetResultsString(unsigned long type, unsigned long count, unsigned long removed,
                       unsigned short repair) {
  char format[254];
  char name[63];
  format[0] = 0;
  name[0] = 0;
  const bool all = removed == count;
  const StrIDS id = !repair ? kVCMsgFoundLine : all ? kVCMsgAllRemovedLine : kVCMsgSomeRemovedLine;
  const char* fallback = !repair ? "%d %s(s) Found"
                         : all   ? "%d %s(s), All Removed"
                                 : "%d %s(s), %d Removed";
  // The removed count is passed only when some objects remain, so only that format may have a
  // third conversion.
  const char* conversions = !repair || all ? "ds" : "dsd";
  if (!mdGetString(id, format, sizeof format) || !formatFits(format, conversions))
    miStrncpySAFE(format, fallback, sizeof format);
  if (!GetPDFTypeFriendlyString(type, name, sizeof name)) name[0] = 0;

  char scratch[511];
  // This pass finds the length; the second one writes the same line into a block of that length
  // plus the closing zero.
  int length = !repair || all ? miSnprintfSAFE(scratch, sizeof scratch, format, asInt(count), name)
                              : miSnprintfSAFE(scratch, sizeof scratch, format, asInt(count), name,
                                               asInt(removed));
  if (length < 0) length = 0;
  char* line = static_cast<char*>(LudoSupport_Malloc(static_cast<uint32_t>(length) + 1));
  if (!line) Core_Raise(LSErrNoMemory);
  if (!repair || all)
    miSnprintfSAFE(line, static_cast<uint32_t>(length) + 1, format, asInt(count), name);
  else
    miSnprintfSAFE(line, static_cast<uint32_t>(length) + 1, format, asInt(count), name,
                   asInt(removed));
  return line;
}

void ResultsEnumProc(unsigned long type, unsigned long found, unsigned long removed,
                     const void* state) {
  auto* s = static_cast<VirusCheckResultsState*>(const_cast<void*>(state));
  if (!s) return;
  // More can be removed than was found, so the larger number counts as the total: 2 found and 3
  // removed reads as 3, all removed.
  unsigned long count = found > removed ? found : removed;
  if (count == 0) return;
  char* line = GetResultsString(type, count, removed, s->repair);
  // The list holds the line once it is added; if adding fails, the line is freed here before the
  // raise.
  if (!s->lines->AddItemToList(line)) {
    LudoSupport_Free(line);
    Core_Raise(LSErrNoMemory);
  }
  // Only ever cleared here, so the caller must start it at 1. One type with 4 counted and 1
  // removed is enough to clear it.
  if (removed < count) s->allRemoved = 0;
}
