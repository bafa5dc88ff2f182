// `ludo check` finding what the page checks find: a tagged document failing each page check
// once, the same document with checks switched off, a clean one, and an untagged one.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testenv::fixture;

testenv::ProcessRun check(const std::string& args) {
  return testenv::runShell("'" VETTLERS_LUDO_PATH "' check --no-report " + args + " 2>/dev/null",
                           testenv::Output::Apart);
}

const char* kProblems =
    "The checker found problems which may prevent the document from being fully accessible.\n";

TEST(LudoCheckFindings, EachPageCheckFindsItsFault) {
  // Page 1: loose text and an image (not in the tree), the text and a word in a P container
  // whose Lang a P does not give (no language), the image (no alternate text), the word's
  // made-up glyph names, a field without a description (outside the tree too), no /Tabs.
  testenv::ProcessRun r = check("'" + fixture("check_findings.pdf") + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, std::string(kProblems) + "3 element(s) not in the structure tree\n"
                                            "1 word(s) that do not map to Unicode reliably\n"
                                            "2 text element(s) without a language specified\n"
                                            "1 element(s) without alternate text\n"
                                            "1 form field(s) without a description\n"
                                            "1 page(s) with an inconsistent tab order\n");
  // Page 2 alone passes.
  r = check("'" + fixture("check_findings.pdf") + "' --pages 2-2");
  EXPECT_EQ(r.status, 0) << r.out;
  // Checks switched off find nothing.
  r = check("'" + fixture("check_findings.pdf") + "' --only alttext,fields");
  EXPECT_EQ(r.out, std::string(kProblems) + "1 element(s) without alternate text\n"
                                            "1 form field(s) without a description\n");
}

TEST(LudoCheckFindings, ACleanTaggedDocumentAndAnUntaggedOne) {
  testenv::ProcessRun clean = check("'" + fixture("check_clean.pdf") + "'");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "The checker found no problems in this document.\n");
  // Without a structure tree the structure and tab order checks do not run; the others do.
  testenv::ProcessRun untagged = check("'" + fixture("sample.pdf") + "'");
  EXPECT_EQ(untagged.status, 3);
  EXPECT_EQ(untagged.out,
            std::string(kProblems) +
                "This document is not structured, so the order of its content may not be "
                "reliable.\n4 text element(s) without a language specified\n"
                "2 element(s) without alternate text\n");
}

} // namespace
