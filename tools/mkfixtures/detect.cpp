// Fixtures of the content detector: documents holding each kind of active or outward-looking
// content it finds (scripts, links to the web and to other files, launch, form and multimedia
// objects, comments, attachments, image alternates), in the places and shapes that make its
// removal hard: shared objects, chained actions, tagged structure, cycles and bad objects.
#include "fixtures.h"

namespace fixtures {
namespace {

OH js(const std::string& code) {
  return dict({{"/S", name("/JavaScript")}, {"/JS", str(code)}});
}
OH uri(const std::string& target) {
  return dict({{"/S", name("/URI")}, {"/URI", str(target)}});
}
OH gotoR(const std::string& file) {
  return dict(
      {{"/S", name("/GoToR")}, {"/F", str(file)}, {"/D", array({integer(0), name("/Fit")})}});
}
OH launch(const std::string& file) {
  return dict({{"/S", name("/Launch")}, {"/F", str(file)}});
}
OH submit(const std::string& url) {
  return dict(
      {{"/S", name("/SubmitForm")}, {"/F", dict({{"/FS", name("/URL")}, {"/F", str(url)}})}});
}
OH importData(const std::string& file) {
  return dict({{"/S", name("/ImportData")}, {"/F", str(file)}});
}
OH resetForm() {
  return dict({{"/S", name("/ResetForm")}});
}

OH annot(const char* subtype, OH page, int y, std::map<std::string, OH> more = {}) {
  more["/Type"] = name("/Annot");
  more["/Subtype"] = name(subtype);
  more["/Rect"] = rect(72, y, 272, y + 20);
  more["/P"] = page;
  return OH::newDictionary(more);
}

OH link(QPDF& q, OH page, int y, OH action) {
  return q.makeIndirectObject(annot("/Link", page, y, {{"/A", action}}));
}

// An embedded file specification: the data in /EF /F.
OH fileSpec(QPDF& q, const std::string& file, const std::string& data) {
  OH stream = q.newStream(data);
  stream.getDict().replaceKey("/Type", name("/EmbeddedFile"));
  return q.makeIndirectObject(dict({{"/Type", name("/Filespec")},
                                    {"/F", str(file)},
                                    {"/UF", str(file)},
                                    {"/EF", dict({{"/F", stream}})}}));
}

// A 1x1 grey image; with alternates when n > 0.
OH image(QPDF& q, int alternates) {
  OH im = grayImage(q);
  OH d = im.getDict();
  if (alternates > 0) {
    std::vector<OH> alts;
    for (int i = 0; i < alternates; ++i)
      alts.push_back(dict({{"/Image", image(q, 0)}}));
    d.replaceKey("/Alternates", array(alts));
  }
  return im;
}

OH field(QPDF& q, OH page, int y, const char* type, const std::string& title,
         std::map<std::string, OH> more) {
  more["/FT"] = name(type);
  more["/T"] = str(title);
  return q.makeIndirectObject(annot("/Widget", page, y, more));
}

void nameTree(QPDF& q, const char* tree, std::vector<OH> names) {
  OH root = q.getRoot();
  if (!root.hasKey("/Names")) root.replaceKey("/Names", q.makeIndirectObject(dict({})));
  root.getKey("/Names").replaceKey(tree, q.makeIndirectObject(dict({{"/Names", array(names)}})));
}

// Every kind the detector finds. Where a kind can live outside an annotation it also does (in
// outline items, the page's and the document's actions), so that removing comments leaves an
// instance of each other kind behind.
void all() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH page =
      addPage(q, textContent("Every kind of active content") + "q 10 0 0 10 72 500 cm /Im1 Do Q\n",
              f, {{"/Im1", image(q, 3)}});
  page.replaceKey("/AA", dict({{"/O", js("app.alert('page open');")}}));

  OH text = q.makeIndirectObject(annot("/Text", page, 700, {{"/Contents", str("A note")}}));
  OH popup = q.makeIndirectObject(annot("/Popup", page, 650, {{"/Parent", text}}));
  text.replaceKey("/Popup", popup);
  OH attachment = q.makeIndirectObject(
      annot("/FileAttachment", page, 600, {{"/FS", fileSpec(q, "note.txt", "attached note\n")}}));
  OH sound = q.newStream(std::string(64, '\0'));
  sound.getDict().replaceKey("/Type", name("/Sound"));
  sound.getDict().replaceKey("/R", integer(8000));
  OH soundAnnot = q.makeIndirectObject(annot("/Sound", page, 560, {{"/Sound", sound}}));
  OH movieAnnot = q.makeIndirectObject(
      annot("/Movie", page, 520, {{"/Movie", dict({{"/F", str("clip.mov")}})}}));
  OH nameField =
      field(q, page, 480, "/Tx", "name", {{"/AA", dict({{"/K", js("event.rc = true;")}})}});
  OH sendButton = field(q, page, 440, "/Btn", "send",
                        {{"/Ff", integer(65536)}, {"/A", submit("https://example.org/submit")}});
  page.replaceKey("/Annots", array({text, popup, link(q, page, 400, uri("https://example.org/")),
                                    link(q, page, 360, gotoR("other.pdf")),
                                    link(q, page, 320, launch("program.exe")),
                                    link(q, page, 280, js("app.alert('link');")), attachment,
                                    soundAnnot, movieAnnot, nameField, sendButton}));
  q.getRoot().replaceKey("/AcroForm", dict({{"/Fields", array({nameField, sendButton})}}));

  OH outlines = q.makeIndirectObject(dict({{"/Type", name("/Outlines")}}));
  q.getRoot().replaceKey("/Outlines", outlines);
  std::vector<OH> items = outlineItems(q, outlines,
                                       {{"Script", OH::newNull()},
                                        {"Web", OH::newNull()},
                                        {"Other file", OH::newNull()},
                                        {"Program", OH::newNull()},
                                        {"Submit", OH::newNull()},
                                        {"Import", OH::newNull()},
                                        {"Reset", OH::newNull()}});
  OH actions[] = {js("app.alert('outline');"),
                  uri("https://example.org/outline"),
                  gotoR("outline.pdf"),
                  launch("outline.exe"),
                  submit("https://example.org/o"),
                  importData("data.fdf"),
                  resetForm()};
  for (size_t i = 0; i < items.size(); ++i)
    items[i].replaceKey("/A", actions[i]);
  outlines.replaceKey("/Count", integer(static_cast<long long>(items.size())));

  q.getRoot().replaceKey("/OpenAction", q.makeIndirectObject(js("app.alert('open');")));
  nameTree(q, "/JavaScript",
           {str("a"), q.makeIndirectObject(js("var a = 1;")), str("b"),
            q.makeIndirectObject(js("var b = 2;"))});
  nameTree(q, "/EmbeddedFiles", {str("doc.txt"), fileSpec(q, "doc.txt", "embedded document\n")});
  write(q, "detect_all.pdf");
}

// One script used by two links and a page's open action; a comment listed twice on one page
// and once more on another.
void shared() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH p1 = addPage(q, textContent("Page 1"), f);
  OH p2 = addPage(q, textContent("Page 2"), f);
  OH script = q.makeIndirectObject(js("app.alert('shared');"));
  OH note = q.makeIndirectObject(annot("/Text", p1, 700, {{"/Contents", str("Listed thrice")}}));
  p1.replaceKey("/Annots", array({link(q, p1, 600, script), note, link(q, p1, 500, script), note,
                                  link(q, p1, 400, uri("https://example.org/"))}));
  p2.replaceKey("/Annots", array({note}));
  p2.replaceKey("/AA", dict({{"/O", script}}));
  write(q, "detect_shared.pdf");
}

// Actions chained by /Next, as dictionaries and arrays, direct and indirect, and in a name
// tree: removing the scripts must keep the other actions of each chain, in their order.
void chain() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH page = addPage(q, textContent("Chained actions"), f);
  OH second = q.makeIndirectObject(js("var second;"));
  OH launchAfter = launch("after.exe");
  second.replaceKey("/Next", launchAfter);
  OH first = q.makeIndirectObject(js("var first;"));
  first.replaceKey("/Next", array({uri("https://example.org/one"), second}));
  q.getRoot().replaceKey("/OpenAction", first);
  // A direct chain in the page's actions: script, script, then a link to the web.
  OH inner = js("var inner;");
  inner.replaceKey("/Next", uri("https://example.org/two"));
  OH outer = js("var outer;");
  outer.replaceKey("/Next", inner);
  page.replaceKey("/AA", dict({{"/O", outer}}));
  // A kept action followed by a script, on a link.
  OH web = uri("https://example.org/three");
  web.replaceKey("/Next", js("var last;"));
  page.replaceKey("/Annots", array({link(q, page, 600, web)}));
  // Document scripts in a name tree with a kid: the middle one runs a link to the web after it.
  OH middle = js("var b;");
  middle.replaceKey("/Next", uri("https://example.org/four"));
  OH leaf = q.makeIndirectObject(
      dict({{"/Limits", array({str("a"), str("c")})},
            {"/Names", array({str("a"), q.makeIndirectObject(js("var a;")), str("b"), middle,
                              str("c"), q.makeIndirectObject(js("var c;"))})}}));
  q.getRoot().replaceKey(
      "/Names", dict({{"/JavaScript", q.makeIndirectObject(dict({{"/Kids", array({leaf})}}))}}));
  write(q, "detect_chain.pdf");
}

// A tagged document: the structure tree reaches a link and a note through object references
// before the walk meets them on the page.
void tagged() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH page = addPage(q, "/P <</MCID 0>> BDC " + textContent("Tagged") + "EMC\n", f);
  OH web = link(q, page, 600, uri("https://example.org/"));
  OH note = q.makeIndirectObject(annot("/Text", page, 700, {{"/Contents", str("A note")}}));
  web.replaceKey("/StructParent", integer(1));
  note.replaceKey("/StructParent", integer(2));
  page.replaceKey("/Annots", array({web, note}));
  page.replaceKey("/StructParents", integer(0));
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH doc = q.makeIndirectObject(
      dict({{"/Type", name("/StructElem")}, {"/S", name("/Document")}, {"/P", root}}));
  OH para = q.makeIndirectObject(dict({{"/Type", name("/StructElem")},
                                       {"/S", name("/P")},
                                       {"/P", doc},
                                       {"/Pg", page},
                                       {"/K", integer(0)}}));
  OH linkElem = q.makeIndirectObject(
      dict({{"/Type", name("/StructElem")},
            {"/S", name("/Link")},
            {"/P", doc},
            {"/Pg", page},
            {"/K", array({dict({{"/Type", name("/OBJR")}, {"/Obj", web}, {"/Pg", page}})})}}));
  OH annotElem = q.makeIndirectObject(
      dict({{"/Type", name("/StructElem")},
            {"/S", name("/Annot")},
            {"/P", doc},
            {"/K", dict({{"/Type", name("/OBJR")}, {"/Obj", note}, {"/Pg", page}})}}));
  doc.replaceKey("/K", array({para, linkElem, annotElem}));
  root.replaceKey("/K", doc);
  root.replaceKey("/ParentTree", q.makeIndirectObject(
                                     dict({{"/Nums", array({integer(0), array({para}), integer(1),
                                                            linkElem, integer(2), annotElem})}})));
  root.replaceKey("/ParentTreeNextKey", integer(3));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", dict({{"/Marked", OH::newBool(true)}}));
  write(q, "detect_tagged.pdf");
}

// Hostile chains: two scripts that name each other as /Next, and forty levels of scripts whose
// /Next arrays name the next level twice (a naive walk takes 2^40 steps), ending in a link to
// the web that removal must keep.
void hostile() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH page = addPage(q, textContent("Hostile chains"), f);
  OH a = q.makeIndirectObject(js("var a;"));
  OH b = q.makeIndirectObject(js("var b;"));
  a.replaceKey("/Next", b);
  b.replaceKey("/Next", a);
  q.getRoot().replaceKey("/OpenAction", a);
  OH level = q.makeIndirectObject(uri("https://example.org/bottom"));
  for (int i = 0; i < 41; ++i) {
    OH up = q.makeIndirectObject(js("var level" + std::to_string(40 - i) + ";"));
    up.replaceKey("/Next", array({level, level}));
    level = up;
  }
  page.replaceKey("/AA", dict({{"/O", level}}));
  write(q, "detect_hostile.pdf");
}

// Objects a run must step over: an image entry that is a dictionary, not a stream; an image
// whose /Alternates is not an array; and a page outside the page tree (reached through an
// outline destination) whose image has alternates.
void bad() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH odd = image(q, 0);
  odd.getDict().replaceKey("/Alternates", dict({{"/Image", image(q, 0)}}));
  OH page = addPage(q, textContent("Bad objects"), f,
                    {{"/Bad", dict({{"/Type", name("/XObject")},
                                    {"/Subtype", name("/Image")},
                                    {"/Alternates", array({integer(1), integer(2)})}})},
                     {"/Odd", odd},
                     {"/Good", image(q, 2)}});
  OH orphan = q.makeIndirectObject(
      dict({{"/Type", name("/Page")},
            {"/MediaBox", rect(0, 0, 612, 792)},
            {"/Parent", page.getKey("/Parent")},
            {"/Resources", dict({{"/XObject", dict({{"/Alt", image(q, 1)}})}})}}));
  OH outlines = q.makeIndirectObject(dict({{"/Type", name("/Outlines")}}));
  q.getRoot().replaceKey("/Outlines", outlines);
  outlineItems(q, outlines, {{"Orphan page", array({orphan, name("/Fit")})}});
  outlines.replaceKey("/Count", integer(1));
  write(q, "detect_bad.pdf");
}

// Attachments: two embedded files in the document's list, one of them also the file of an
// attachment comment, and a comment whose file is in no list.
void attach() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH page = addPage(q, textContent("Attachments"), f);
  OH first = fileSpec(q, "first.txt", "first file\n");
  OH second = fileSpec(q, "second.txt", "second file\n");
  nameTree(q, "/EmbeddedFiles", {str("first.txt"), first, str("second.txt"), second});
  page.replaceKey(
      "/Annots", array({q.makeIndirectObject(annot("/FileAttachment", page, 700, {{"/FS", first}})),
                        q.makeIndirectObject(annot("/FileAttachment", page, 650,
                                                   {{"/FS", fileSpec(q, "own.txt", "own\n")}}))}));
  write(q, "detect_attach.pdf");
}

} // namespace

void detectFixtures() {
  all();
  shared();
  chain();
  tagged();
  hostile();
  bad();
  attach();
}

} // namespace fixtures
