// Shared helpers of the fixture generator: each group of fixtures lives in a file of its own
// in this folder and is listed in kGroups of mkfixtures.cpp.
#ifndef TOOLS_MKFIXTURES_FIXTURES_H
#define TOOLS_MKFIXTURES_FIXTURES_H

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using OH = QPDFObjectHandle;

extern std::string gOut; // the output folder

OH name(const char* n);
OH str(const std::string& s);
OH integer(long long v);
OH array(std::vector<OH> items);
OH dict(std::map<std::string, OH> items);
OH rect(double a, double b, double c, double d);
OH font(QPDF& q, const char* base);
// A stream of `data` with these entries in its dictionary.
OH stream(QPDF& q, const std::string& data, std::map<std::string, OH> entries = {});
// A structure element of this type (a name: "/P") under `parent`, with more entries.
OH element(QPDF& q, const char* type, OH parent, std::map<std::string, OH> entries = {});
// A 1x1 grey image XObject.
OH grayImage(QPDF& q);
// A page with the given content; its resources hold font F1 (and the XObjects given).
OH addPage(QPDF& q, const std::string& content, OH fontObj,
           std::map<std::string, OH> xobjects = {});
std::string textContent(const std::string& text, int y = 700);
// Content: the text "Deep" in F1 inside `depth` nested marked-content sequences.
std::string nestedText(int depth);
// Outline items under `parent`, linked as siblings; answers them in order.
std::vector<OH> outlineItems(QPDF& q, OH parent,
                             const std::vector<std::pair<std::string, OH>>& items);
// Writes q to gOut/file with fixed identifiers and uncompressed streams (then `setup`).
void write(QPDF& q, const std::string& file, const std::function<void(QPDFWriter&)>& setup = {});
void writeBytes(const std::string& file, const std::string& bytes);
std::string readBytes(const std::string& file);
// A classic PDF written by hand from object bodies (object i + 1 is bodies[i]), with a
// correct cross-reference table; the root is object 1.
std::string handWritten(const std::vector<std::string>& bodies,
                        const std::string& trailerExtra = "");

// The groups of fixtures.
void generalFixtures();
void spaceAuditFixtures();
void reduceFixtures();
void detectFixtures();
void structureFixtures();
void contentFixtures();
void acccheckFixtures();
void fontFixtures();
void pageFixtures();

} // namespace fixtures

#endif
