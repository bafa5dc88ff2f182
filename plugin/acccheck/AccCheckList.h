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

// X(Name, option, key, item, line, desc, note), in the order of the defaults and of the dialog:
//   Name    the check in the library's code
//   option  its word in ludo check's --only and --skip
//   key     its "Params" key: a boolean, on by default
//   item    its check box in the options dialog (four characters)
//   line    its line in the command's description ("ParamsDesc")
//   desc    that line's label (a message id)
//   note    what ludo check's usage says of the word, in parentheses after it ("" for nothing)
// Message ids, colours, shapes and field stems in these lists are read by the plug-in alone.
#define ACC_CHECK_LIST(X)                                                                          \
  X(AltText, "alttext", "AltText", "altt", 4, IDS_ACCCHECK_DESC_ALTTEXT, "")                       \
  X(LangSpec, "language", "LangSpec", "lang", 5, IDS_ACCCHECK_DESC_LANG, "")                       \
  X(CharEnc, "encoding", "CharEnc", "cenc", 7, IDS_ACCCHECK_DESC_CHARENC, "")                      \
  X(CheckStruct, "structure", "CheckStruct", "stru", 6, IDS_ACCCHECK_DESC_STRUCT, "")              \
  X(FieldNames, "fields", "FieldNames", "name", 8, IDS_ACCCHECK_DESC_FIELDNAME, "")                \
  X(ValidStruct, "tables", "ValidStruct", "vald", 9, IDS_ACCCHECK_DESC_VALIDSTRUCT,                \
    "list and table structure")                                                                    \
  X(TabOrder, "taborder", "TabOrder", "tabo", 10, IDS_ACCCHECK_DESC_TABORDER, "")

// The report's repair hints, one per anchor, in the order of the report's repair section:
// X(Stem, anchor, title, repair, note)
//   Stem    the anchor in code: its constants StemAnchor and StemRefPrefix (AccReportFormat.h)
//   anchor  its name in the report
//   title, repair  the hint's heading and text
//   note    1: the hint begins with the note to repair the structure first (when the document
//           has no structure tree)
// A hint stands when a finding kind (below) that names its Stem has findings; Unstructured,
// NoFont and Perms stand for the document's own rows of the summary.
#define ACC_REPAIR_LIST(X)                                                                         \
  X(Unstructured, "repUnstruct", IDS_ACCCHECK_TITLE_UNSTRUCT, IDS_ACCCHECK_REPAIR_UNSTRUCT, 0)     \
  X(AltText, "repAltText", IDS_ACCCHECK_TITLE_ALTTEXT, IDS_ACCCHECK_REPAIR_ALTTEXT, 1)             \
  X(NestedAlt, "repNestedAltText", IDS_ACCCHECK_TITLE_NESTEDALT, IDS_ACCCHECK_REPAIR_NESTEDALT, 1) \
  X(AltNoContent, "repAltNoContent", IDS_ACCCHECK_TITLE_ALTNOCONTENT,                              \
    IDS_ACCCHECK_REPAIR_ALTNOCONTENT, 1)                                                           \
  X(LangText, "repLangText", IDS_ACCCHECK_TITLE_LANG, IDS_ACCCHECK_REPAIR_LANG, 0)                 \
  X(NoStruct, "repNoStructText", IDS_ACCCHECK_TITLE_STRUCT, IDS_ACCCHECK_REPAIR_STRUCT, 1)         \
  X(CharMap, "repCharMapText", IDS_ACCCHECK_TITLE_CHARMAP, IDS_ACCCHECK_REPAIR_CHARMAP, 0)         \
  X(FieldName, "repFieldNameText", IDS_ACCCHECK_TITLE_FIELDNAME, IDS_ACCCHECK_REPAIR_FIELDNAME, 1) \
  X(TabOrder, "repTabOrder", IDS_ACCCHECK_TITLE_TABORDER, IDS_ACCCHECK_REPAIR_TABORDER, 1)         \
  X(AnnotHidden, "repAnnotHidden", IDS_ACCCHECK_TITLE_ANNOTHIDDEN,                                 \
    IDS_ACCCHECK_REPAIR_ANNOTHIDDEN, 1)                                                            \
  X(Table, "repTable", IDS_ACCCHECK_TITLE_TABLE, IDS_ACCCHECK_REPAIR_TABLE, 1)                     \
  X(List, "repList", IDS_ACCCHECK_TITLE_LIST, IDS_ACCCHECK_REPAIR_LIST, 1)                         \
  X(NoFont, "repNoFont", IDS_ACCCHECK_TITLE_NOFONTS, IDS_ACCCHECK_REPAIR_NOFONTS, 0)               \
  X(Perms, "repPerms", IDS_ACCCHECK_TITLE_PERMS, IDS_ACCCHECK_REPAIR_PERMS, 0)

// The kinds of finding of one page, in the order of a report's page section. A kind's fields
// are named after its stems: the page record (AccCheckData) has the switch bCheck<Switch> and
// the every-element flag b<Flag> (set while every item the check looked at failed it); the
// run (AccCheckResults) has the total i<Total>Total and the every-page flag bDoc<Flag>.
// X(Kind, Choice, Switch, Flag, Total, Tree, Listed, FlagFinds, Heading, Stem, Hint, DocText,
//   TotalText, PageMsg, MsgOrder, TaggedMsg)
//   Kind      the kind in code
//   Choice    the check (ACC_CHECK_LIST) that switches it on
//   Tree      1: only in a document with a structure tree
//   Listed    when the page section lists it: Always (it has findings), FlagClear (and not
//             every item failed: the page-wide comment tells of that), RunFlagClear (and some
//             page before it was fine)
//   FlagFinds 1: the kind has no list: its flag is its one finding
//   Heading, Stem, Hint  the kind's heading (with $NUM$), its repair hint's stem and link text
//   DocText, TotalText   the summary row: the text when every page's items failed, else the
//             total's (with $NUM$)
//   PageMsg   the page-wide comment's line when every item of the page failed; MsgOrder its
//             place among those lines; TaggedMsg 1: only in a document with a structure tree
#define ACC_PAGE_KIND_LIST(X)                                                                      \
  X(AltText, AltText, AltText, NoImageHasAlt, AltText, 0, Always, 0,                               \
    IDS_ACCCHECK_LOG_ALTTEXT_TOTAL, AltText, IDS_ACCCHECK_LOG_ALTHINT,                             \
    IDS_ACCCHECK_NOALTTEXTERROR_DOC, IDS_ACCCHECK_LOG_ALTTEXT_TOTAL, IDS_ACCCHECK_NOALTTEXTERROR,  \
    2, 0)                                                                                          \
  X(Lang, LangSpec, Lang, AllTextLacksLang, Lang, 0, FlagClear, 0,                                 \
    IDS_ACCCHECK_LOG_LANGTEXT_TOTAL, LangText, IDS_ACCCHECK_LOG_LANGHINT,                          \
    IDS_ACCCHECK_ALLLANGERROR_DOC, IDS_ACCCHECK_LOG_LANGTEXT_TOTAL, IDS_ACCCHECK_ALLLANGERROR, 1,  \
    0)                                                                                             \
  X(Struct, CheckStruct, Struct, NothingInStruct, Struct, 1, FlagClear, 0,                         \
    IDS_ACCCHECK_LOG_NOSTRUCT_TOTAL, NoStruct, IDS_ACCCHECK_LOG_NOSTRUCTHINT,                      \
    IDS_ACCCHECK_NOTHINGSTRUCTERROR_DOC, IDS_ACCCHECK_LOG_NOSTRUCT_TOTAL,                          \
    IDS_ACCCHECK_NOTHINGSTRUCTERROR, 3, 1)                                                         \
  X(CharMap, CharEnc, CharEnc, NoTextMapped, CharMap, 0, FlagClear, 0,                             \
    IDS_ACCCHECK_LOG_NOCHARMAP_TOTAL, CharMap, IDS_ACCCHECK_LOG_CHARMAPHINT,                       \
    IDS_ACCCHECK_NOCHARSMAPPEDERROR_DOC, IDS_ACCCHECK_LOG_NOCHARMAP_TOTAL,                         \
    IDS_ACCCHECK_NOCHARSMAPPEDERROR, 4, 0)                                                         \
  X(FieldName, FieldNames, FieldNames, NoFieldHasDesc, FieldName, 0, FlagClear, 0,                 \
    IDS_ACCCHECK_LOG_FIELDNAME_TOTAL, FieldName, IDS_ACCCHECK_LOG_FIELDHINT,                       \
    IDS_ACCCHECK_NOFIELDNAMESERROR_DOC, IDS_ACCCHECK_LOG_FIELDNAME_TOTAL,                          \
    IDS_ACCCHECK_NOFIELDNAMESERROR, 5, 0)                                                          \
  X(TabOrder, TabOrder, TabOrder, TabOrderBad, TabOrder, 1, RunFlagClear, 1,                       \
    IDS_ACCCHECK_LOG_TABORDER, TabOrder, IDS_ACCCHECK_LOG_TABORDERHINT,                            \
    IDS_ACCCHECK_NOTABORDERERROR_DOC, IDS_ACCCHECK_LOG_TABORDER_TOTAL, IDS_ACCCHECK_TABORDER_DESC, \
    6, 0)

// The page record's finding lists (its fields Member), in the order of the report's lines
// within their kind.
// X(Kind, Type, Member, Source, Line, NoPage, Order, Shape, Colour, Title, Contents)
//   Source  what an item is, and so where its box comes from: Element (page content), StructElem
//           (a structure element, with a page of its own), Annot (a comment or field), Quad
//   Line    its line's message in the report (BySubtype: by the comment's subtype)
//   NoPage  a structure element's line when its page cannot be found (it names no page and is
//           listed without a link); NoText for the items that are on the page
//   Order   the place of its comments among the page's
//   Shape   its comments: SquareEach, HighlightEach, NoteEach (closed, at the box's top left),
//           HighlightAll (one highlight of every quadrilateral, widened)
#define ACC_PAGE_LIST(X)                                                                           \
  X(AltText, PDEElement, pAltTextElements, Element, IDS_ACCCHECK_LOG_ALTTEXT, NoText, 2,           \
    SquareEach, Red, IDS_ACCCHECK_ALT_ERROR, IDS_ACCCHECK_ALT_DESC)                                \
  X(AltText, KelObj, pAltTextObjects, StructElem, IDS_ACCCHECK_LOG_ALTTEXT,                        \
    IDS_ACCCHECK_LOG_ALTTEXT_NOPAGE, 3, SquareEach, Red, IDS_ACCCHECK_ALT_ERROR,                   \
    IDS_ACCCHECK_ALT_DESC)                                                                         \
  X(Lang, PDEElement, pLangElements, Element, IDS_ACCCHECK_LOG_LANGTEXT, NoText, 1, HighlightEach, \
    Yellow, IDS_ACCCHECK_LANG_ERROR, IDS_ACCCHECK_LANG_DESC)                                       \
  X(Struct, PDEElement, pStructElements, Element, IDS_ACCCHECK_LOG_STRUCT, NoText, 5, SquareEach,  \
    Magenta, IDS_ACCCHECK_STRUCT_ERROR, IDS_ACCCHECK_STRUCT_DESC)                                  \
  X(Struct, KelObj, pStructAnnots, Annot, BySubtype, NoText, 4, SquareEach, Magenta,               \
    IDS_ACCCHECK_STRUCT_ERROR, IDS_ACCCHECK_ANNOT_DESC)                                            \
  X(CharMap, LSFixedQuad, pCharMapQuads, Quad, IDS_ACCCHECK_LOG_CHARMAP, NoText, 6, HighlightAll,  \
    Orange, IDS_ACCCHECK_MAP_ERROR, IDS_ACCCHECK_MAP_DESC)                                         \
  X(FieldName, KelObj, pFieldAnnots, Annot, IDS_ACCCHECK_LOG_FIELDNAME, NoText, 7, NoteEach,       \
    Magenta, IDS_ACCCHECK_FIELDNAME_ERROR, IDS_ACCCHECK_FIELDNAME_DESC)

// The structure pass's kinds of finding (its lists p<Member> of structure elements, and the
// run's totals i<Member>Total), in the order of the report's structure section and of its
// comments (red squares).
// X(Member, Switch, Heading, Stem, Also, Hint, Line, NoPage, Title, Contents, After)
//   Switch  the structure record's switch bCheck<Switch> that makes the list
//   Also    a second repair hint its findings call for (None)
//   Line, Title, Contents  its lines and comments (NoText: none)
//   NoPage  the line of an element whose page cannot be found: it names no page, and is listed
//           without a link
//   After   the page kind its summary row follows
#define ACC_STRUCT_KIND_LIST(X)                                                                    \
  X(FigureNoAlt, AltText, IDS_ACCCHECK_LOG_FIGALT_TOTAL, AltText, None, IDS_ACCCHECK_LOG_ALTHINT,  \
    IDS_ACCCHECK_LOG_FIGALT, IDS_ACCCHECK_LOG_FIGALT_NOPAGE, IDS_ACCCHECK_ALT_ERROR,               \
    IDS_ACCCHECK_ALT_DESC, AltText)                                                                \
  X(NestedAlt, AltText, IDS_ACCCHECK_LOG_NESTEDALT_TOTAL, NestedAlt, None,                         \
    IDS_ACCCHECK_LOG_REMOVEALTHINT, IDS_ACCCHECK_LOG_NESTEDALT, IDS_ACCCHECK_LOG_NESTEDALT_NOPAGE, \
    IDS_ACCCHECK_NESTEDALT_ERROR, IDS_ACCCHECK_NESTEDALT_DESC, AltText)                            \
  X(AltNoContent, AltText, IDS_ACCCHECK_LOG_ALTNOCONTENT_TOTOAL, AltNoContent, AltText,            \
    IDS_ACCCHECK_LOG_ALTCONTENTHINT, NoText, NoText, NoText, NoText, AltText)                      \
  X(AltHidesAnnots, ValidStruct, IDS_ACCCHECK_LOG_ANNOTHIDDEN_TOTAL, AnnotHidden, None,            \
    IDS_ACCCHECK_LOG_REMOVEALTHINT, IDS_ACCCHECK_LOG_ANNOTHIDDEN,                                  \
    IDS_ACCCHECK_LOG_ANNOTHIDDEN_NOPAGE, IDS_ACCCHECK_ANNOTHIDDEN_ERROR,                           \
    IDS_ACCCHECK_ANNOTHIDDEN_DESC, TabOrder)                                                       \
  X(MisplacedTR, ValidStruct, IDS_ACCCHECK_LOG_TR_TOTAL, Table, None, IDS_ACCCHECK_LOG_TRHINT,     \
    IDS_ACCCHECK_LOG_TR, IDS_ACCCHECK_LOG_TR_NOPAGE, IDS_ACCCHECK_TR_ERROR, IDS_ACCCHECK_TR_DESC,  \
    TabOrder)                                                                                      \
  X(MisplacedTHTD, ValidStruct, IDS_ACCCHECK_LOG_THTD_TOTAL, Table, None, IDS_ACCCHECK_LOG_TRHINT, \
    IDS_ACCCHECK_LOG_THTD, IDS_ACCCHECK_LOG_THTD_NOPAGE, IDS_ACCCHECK_THTD_ERROR,                  \
    IDS_ACCCHECK_THTD_DESC, TabOrder)                                                              \
  X(MisplacedLI, ValidStruct, IDS_ACCCHECK_LOG_LI_TOTAL, List, None, IDS_ACCCHECK_LOG_LIHINT,      \
    IDS_ACCCHECK_LOG_LI, IDS_ACCCHECK_LOG_LI_NOPAGE, IDS_ACCCHECK_LI_ERROR, IDS_ACCCHECK_LI_DESC,  \
    TabOrder)                                                                                      \
  X(MisplacedLblLBody, ValidStruct, IDS_ACCCHECK_LOG_LBLLBODY_TOTAL, List, None,                   \
    IDS_ACCCHECK_LOG_LIHINT, IDS_ACCCHECK_LOG_LBLLBODY, IDS_ACCCHECK_LOG_LBLLBODY_NOPAGE,          \
    IDS_ACCCHECK_LBL_ERROR, IDS_ACCCHECK_LBL_DESC, TabOrder)

// The structure tree's own faults, as the structure pass finds them (its record's flag
// b<Fault>) and as the run keeps them (bStruct<Fault>): each is a problem of the document and a
// row of its text alone in the summary, after the row of a document without a structure tree.
// X(Fault, Line)
//   TreeLoops      the tree loops through /K: each element was checked once, where first reached
//   TreeTooDeep    it nests deeper than the pass follows: what lies deeper was not checked
//   ParentsBroken  the /P chain of some element loops or nests too deeply: the element was
//                  checked without its parents
#define ACC_TREE_FAULT_LIST(X)                                                                     \
  X(TreeLoops, IDS_ACCCHECK_LOG_STRUCTLOOPS)                                                       \
  X(TreeTooDeep, IDS_ACCCHECK_LOG_STRUCTTOODEEP)                                                   \
  X(ParentsBroken, IDS_ACCCHECK_LOG_STRUCTPARENTS)

#endif
