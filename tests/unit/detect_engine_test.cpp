// The content detector's engine without a document: the object types of the options, the
// result lines and their order, and the summary handed to a report procedure.
#include "detect_env.h"

#include "host/text/text.h"
#include "plugin/agents/contentcheck/ResultsHash.h"
#include "plugin/agents/contentcheck/VirusCheck.h"
#include "plugin/agents/contentcheck/VirusCheckPIUIStrings.h"
#include "plugin/agents/contentcheck/VirusCheckUI.h"
#include "plugin/framework/listobj.h"
#include "plugin/framework/objtypes.h"
#include "plugin/shell/miHFT.h"

#include <gtest/gtest.h>

namespace {

using testenv::raisedBy;

// These tests call the detector's building blocks directly, with hand-made options, counts and
// result lines in place of an opened document. They follow the order of a run: options become
// object types, counts become lines of text, a hash table of counts is walked into a list of
// lines, and that list is handed to a report procedure. The report procedure is a plain function,
// so what it receives reaches the last test through a global that is reset for each case.
class DetectTexts : public testenv::LibraryTest {};

// Takes the options by value because GetObjectTypes is given a pointer to writable elements. The
// list holds the type numbers themselves, cast to pointers, so its items are never dereferenced or
// freed.
std::vector<uint32_t> typesOf(std::vector<tagVCOption> options) {
  GenericList list(20);
  uint16_t answer = VirusCheck::GetObjectTypes(options.data(), options.size(), &list);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < list.GetCount(); ++i)
    out.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(list.GetItemByIndex(i))));
  // The answer tells whether any type was added: 0 for an empty list, otherwise 1, however many
  // types there are.
  EXPECT_EQ(answer, out.empty() ? 0 : 1);
  return out;
}

TEST_F(DetectTexts, OptionsStandForTheirObjectTypes) {
  // An option that stands for no type adds nothing and does not end the walk: in {99, 17} the 99
  // is passed over and 17 still gives its one type.
  struct Case {
    std::vector<tagVCOption> options;
    std::vector<uint32_t> types;
  } cases[] = {
      // The options the dialog ticks at first, less attachments: the types in option order.
      {{1, 3, 5, 7, 14},
       {kPDFType_JavaScriptAction, kPDFType_ImageXObject, kPDFType_Annot,
        kPDFType_EmbeddedDataObject, kPDFType_URIAction, kPDFType_GoToRAction,
        kPDFType_LaunchAction, kPDFType_SubmitFormAction, kPDFType_ImportDataAction,
        kPDFType_ResetFormAction}},
      // An option adds its types without a test for doubles; a category adds each once.
      {{5, 6},
       {kPDFType_Annot, kPDFType_EmbeddedDataObject, kPDFType_FileAttachmentAnnot,
        kPDFType_EmbeddedDataObject, kPDFType_EmbeddedFiles}},
      {{4, 5},
       {kPDFType_Annot, kPDFType_EmbeddedDataObject, kPDFType_FileAttachmentAnnot,
        kPDFType_EmbeddedFiles, kPDFType_Annot, kPDFType_EmbeddedDataObject}},
      {{11}, {kPDFType_MovieAnnot, kPDFType_SoundAnnot}},
      {{18}, {}},
      {{}, {}},
      {{99, 17}, {kPDFType_ResetFormAction}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(typesOf(c.options), c.types);
}

// The returned string belongs to the caller, so it is copied before LudoSupport_Free releases it.
std::string line(unsigned long type, unsigned long count, unsigned long removed, bool repair) {
  char* l = GetResultsString(type, count, removed, repair);
  std::string s = l;
  LudoSupport_Free(l);
  return s;
}

// With repair set, a line ends in "All Removed" when the removed count reaches the found count,
// and otherwise gives the number: 4 of 4 against 1 of 4. Without repair it ends in "Found".
TEST_F(DetectTexts, ResultLinesSayWhatWasFoundAndRemoved) {
  EXPECT_EQ(line(kPDFType_Annot, 4, 4, true), "4 Comment(s), All Removed");
  EXPECT_EQ(line(kPDFType_Annot, 4, 1, true), "4 Comment(s), 1 Removed");
  EXPECT_EQ(line(kPDFType_Annot, 2, 2, true), "2 Comment(s), All Removed");
  EXPECT_EQ(line(kPDFType_JavaScriptAction, 3, 0, false), "3 JavaScript Action(s) Found");
  EXPECT_EQ(line(kPDFType_EmbeddedFiles, 1, 0, false), "1 Embedded Data Object(s) Found");
  EXPECT_EQ(line(kPDFType_EmbeddedDataObject, 1, 0, false), "1 Embedded Data Object(s) Found");
  EXPECT_EQ(line(999, 2, 0, false), "2 (s) Found"); // a type without a name
  // Filled beforehand to show that a failed lookup, which answers 0, leaves the caller's buffer as
  // it was.
  char name[63] = "untouched";
  EXPECT_EQ(GetPDFTypeFriendlyString(999, name, sizeof name), 0);
  EXPECT_STREQ(name, "untouched");
  char option[80];
  GetVCOptionString(10, option, sizeof option);
  EXPECT_STREQ(option, "Program Launch Actions");
  GetRepairString(1, option, sizeof option);
  EXPECT_STREQ(option, "Remove:");
}

TEST_F(DetectTexts, ResultLinesComeInTheTablesOrderAndSkipEmptyTypes) {
  ResultsHashTable table;
  // Deliberately not in output order: 369, 229 and 209 all leave 9 when divided by 20, go in from
  // high to low, and must come out as 209, 229, 369.
  const uint32_t types[] = {58, 56, 13, 195, 200, 369, 293, 214, 229, 236, 265, 209, 206, 208};
  for (uint32_t t : types) {
    auto* r = static_cast<tagResultsData*>(LudoSupport_Malloc(sizeof(tagResultsData)));
    // Type 56 gets a found count of zero, so it must yield no line at all.
    r->found = t == 56 ? 0 : 1;
    r->removed = t == 13 ? 2 : 0; // {1, 2} counts 2
    ASSERT_TRUE(table.Add(ResultsHashTable::Key(t), r));
  }
  GenericList lines(20);
  // Both flags start at 1, so a final allRemoved of 0 can only have been set during the walk.
  VirusCheckResultsState state{&lines, 1, 1};
  struct Walk {
    // Adapts the table's key and value to the arguments of ResultsEnumProc. It captures nothing,
    // since the table takes a plain function pointer, and the state travels through the last
    // argument.
    static void Proc(const void* key, const void* value, void* s) {
      auto* r = static_cast<const tagResultsData*>(value);
      ResultsEnumProc(ResultsHashTable::TypeOf(key), r->found, r->removed, s);
    }
  };
  ASSERT_EQ(raisedBy([&] { table.EnumerateTable(&Walk::Proc, &state); }), 0u);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < lines.GetCount(); ++i) {
    // The text is copied first because the next statement frees the list's string.
    got.push_back(static_cast<const char*>(lines.GetItemByIndex(i)));
    LudoSupport_Free(lines.GetItemByIndex(i));
  }
  // By type mod 20, then type: 200, 265, 206, 208, 209, 229, 369, 13, 293, 214, 195, (56), 236, 58.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "1 File Attachment(s), 0 Removed", "1 Sound Object(s), 0 Removed",
                     "1 Form Import(s), 0 Removed", "1 Form Reset(s), 0 Removed",
                     "1 Form Submission(s), 0 Removed", "1 Launch Action(s), 0 Removed",
                     "1 Embedded Data Object(s), 0 Removed", "2 Comment(s), All Removed",
                     "1 Web Link(s), 0 Removed", "1 External Document Link(s), 0 Removed",
                     "1 Embedded Data Object(s), 0 Removed", "1 Movie Object(s), 0 Removed",
                     "1 JavaScript Action(s), 0 Removed"}));
  // One type with objects left over is enough to clear the flag, even though type 13 was removed
  // completely.
  EXPECT_EQ(state.allRemoved, 0);
}

// What DisplayResults hands over.
struct Handed {
  int calls = 0;
  uint16_t severity = 99;
  std::string summary;
  std::vector<std::pair<std::string, std::string>> more;
};
Handed gHanded;

// The receiver owns the summary and the details and must destroy both. The "MoreText" cabinet is
// read out of the details, so its texts are copied before the details go.
void RecordReport(uint16_t severity, LSErrorCode, LSText summary, LSText, LSCab details, void*) {
  ++gHanded.calls;
  gHanded.severity = severity;
  gHanded.summary = summary ? host::text::toUtf8(summary) : "";
  if (LSCab more = details ? host::cabinet::getCab(details, "MoreText") : nullptr)
    for (const std::string& k : host::cabinet::keys(more))
      gHanded.more.emplace_back(k, host::text::toUtf8(host::cabinet::getText(more, k)));
  if (summary) host::text::destroy(summary);
  if (details) host::cabinet::destroy(details);
}

TEST_F(DetectTexts, TheSummarySaysHowTheRunWent) {
  // An empty list decides the summary first, whatever repair says. With lines present, repair
  // chooses between the analysis and removal wording, and a removal that left something behind
  // turns the report into a warning.
  struct Case {
    int lines;
    uint16_t allRemoved, repair;
    const char* summary;
    uint16_t severity;
  } cases[] = {
      {0, 1, 0, "Detect and Remove - No objects were found.", LVReportInformation},
      {0, 1, 1, "Detect and Remove - No objects were found.", LVReportInformation},
      {2, 1, 0, "Detect and Remove - Analysis completed successfully.", LVReportInformation},
      {2, 1, 1, "Detect and Remove - Removal completed successfully.", LVReportInformation},
      {2, 0, 1, "Detect and Remove - Some objects could not be removed.", LVReportWarning},
  };
  int token = 0;
  for (const Case& c : cases) {
    gHanded = Handed{};
    GenericList lines(4);
    const char* texts[] = {"first line", "second line"};
    for (int i = 0; i < c.lines; ++i)
      lines.AddItemToList(const_cast<char*>(texts[i]));
    // Counted before the first call, so the comparison at the end covers the cabinets of both
    // calls, including those RecordReport has to destroy.
    size_t before = host::cabinet::liveCabinets();
    ASSERT_EQ(
        raisedBy([&] { DisplayResults(&lines, c.allRemoved, c.repair, &RecordReport, &token); }),
        0u);
    EXPECT_EQ(gHanded.calls, 1);
    EXPECT_EQ(gHanded.summary, c.summary);
    EXPECT_EQ(gHanded.severity, c.severity);
    // The lines are keyed by their index plus 10, so index 0 becomes "10" and index 1 becomes
    // "11".
    if (c.lines == 2) {
      EXPECT_EQ(gHanded.more, (std::vector<std::pair<std::string, std::string>>{
                                  {"10", "first line"}, {"11", "second line"}}));
    }
    // Without a procedure nothing is handed over and nothing is left behind.
    ASSERT_EQ(raisedBy([&] { DisplayResults(&lines, 1, 0, nullptr, &token); }), 0u);
    EXPECT_EQ(host::cabinet::liveCabinets(), before);
  }
}

} // namespace
