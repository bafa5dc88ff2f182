// The command "AccessibilityCheck": the keys of its "Params" cabinet, and its checks one row
// each. Every other list of the checks (ludo check's words, the defaults, the description
// lines, the options dialog's boxes, the run's switches) is made from the rows.
//
// Macros only, and no include: the build gives ludo a copy (include folder
// generated/shared, as "acccheck/AccCheckList.h"), since host code includes no plug-in header.
#ifndef PLUGIN_ACCCHECK_ACCCHECKLIST_H
#define PLUGIN_ACCCHECK_ACCCHECKLIST_H

#define ACC_CHECK_COMMAND "AccessibilityCheck"

// "Params" keys other than the checks', with their values.
#define ACC_PARAM_ATTACH_ANNOTS "AttachAnnots"  // boolean, 0: attach the findings as comments
#define ACC_PARAM_OUTPUT_OUR_LOG "OutputOurLog" // boolean, 1: write the report
#define ACC_PARAM_CHOSEN_PATH "ChosenPath"      // path: the report's folder
#define ACC_PARAM_LOG_FILE_PATH "LogFilePath"   // path, the run's: the report it wrote
#define ACC_PARAM_PAGES "Pages"        // integer, 0: all pages; 1 the current one; else the range
#define ACC_PARAM_FROM_PAGE "FromPage" // text: the label of the range's first page
#define ACC_PARAM_TO_PAGE "ToPage"     // text: the label of its last page
#define ACC_PARAM_IS_BATCH "IsBatch"   // boolean, 0: the options dialog shows a sequence's
#define ACC_PARAM_WORD_FINDER "WordFinder" // a default without a value; nothing reads it
#define ACC_PARAM_HINTS "Hints"            // boolean, 1: repair hints in the report

// X(Name, option, key, item, line, desc), in the order of the defaults and of the dialog:
//   Name    the check in the library's code
//   option  its word in ludo check's --only and --skip
//   key     its "Params" key: a boolean, on by default
//   item    its check box in the options dialog (four characters)
//   line    its line in the command's description ("ParamsDesc")
//   desc    the message key (after IDS_) of that line's label
#define ACC_CHECK_LIST(X)                                                                          \
  X(AltText, "alttext", "AltText", "altt", 4, ACCCHECK_DESC_ALTTEXT)                               \
  X(LangSpec, "language", "LangSpec", "lang", 5, ACCCHECK_DESC_LANG)                               \
  X(CharEnc, "encoding", "CharEnc", "cenc", 7, ACCCHECK_DESC_CHARENC)                              \
  X(CheckStruct, "structure", "CheckStruct", "stru", 6, ACCCHECK_DESC_STRUCT)                      \
  X(FieldNames, "fields", "FieldNames", "name", 8, ACCCHECK_DESC_FIELDNAME)                        \
  X(ValidStruct, "tables", "ValidStruct", "vald", 9, ACCCHECK_DESC_VALIDSTRUCT)                    \
  X(TabOrder, "taborder", "TabOrder", "tabo", 10, ACCCHECK_DESC_TABORDER)

#endif
