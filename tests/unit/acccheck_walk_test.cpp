// The page content walk: the order of its visits over small element trees served by fake
// content tables (every element type, and a callback that raises), then over real pages of
// the host.
#include "plugin/acccheck/AccContentWalk.h"
#include "plugin/shell/PIMain.h"
#include "tests/unit/spaceaudit_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// A fake element tree: a list holds elements; an element of a type with content holds a list.
struct FakeList;
struct FakeElement {
  int32_t type;
  std::shared_ptr<FakeList> content;
};
struct FakeList {
  std::vector<std::shared_ptr<FakeElement>> items;
};

struct FakeState {
  std::shared_ptr<FakeList> page;
  int acquired = 0;
  int released = 0;
};
FakeState* gFake = nullptr;

FakeList* L(PDEContent c) {
  return reinterpret_cast<FakeList*>(c);
}
FakeElement* E(PDEElement e) {
  return reinterpret_cast<FakeElement*>(e);
}
PDEContent H(const std::shared_ptr<FakeList>& l) {
  return reinterpret_cast<PDEContent>(l.get());
}

PDEContent FakeAcquire(PDPage, uint32_t) {
  if (!gFake->page) return nullptr;
  ++gFake->acquired;
  return H(gFake->page);
}
void FakeRelease(PDPage, uint32_t) {
  ++gFake->released;
}
int32_t FakeCount(PDEContent c) {
  return static_cast<int32_t>(L(c)->items.size());
}
PDEElement FakeElem(PDEContent c, int32_t i) {
  return reinterpret_cast<PDEElement>(L(c)->items.at(i).get());
}
int32_t FakeType(PDEElement e) {
  return E(e)->type;
}
PDEContent FakeContent(PDEElement e) {
  return H(E(e)->content);
}

// Points the library's content tables at the fakes for the test's length.
class WalkFakeTest : public satest::AuditTest {
protected:
  void SetUp() override {
    AuditTest::SetUp();
    saved_ = {gPagePDEContentHFT, gPDFEditReadHFT, gPDFEditWriteHFT};
    page_.assign(8, nullptr);
    read_.assign(80, nullptr);
    write_.assign(40, nullptr);
    page_[1] = reinterpret_cast<HFTEntry>(&FakeAcquire);
    page_[2] = reinterpret_cast<HFTEntry>(&FakeRelease);
    read_[4] = reinterpret_cast<HFTEntry>(&FakeCount);
    read_[5] = reinterpret_cast<HFTEntry>(&FakeElem);
    read_[50] = reinterpret_cast<HFTEntry>(&FakeType);
    read_[62] = reinterpret_cast<HFTEntry>(&FakeContent);
    read_[72] = reinterpret_cast<HFTEntry>(&FakeContent);
    write_[29] = reinterpret_cast<HFTEntry>(&FakeContent);
    gPagePDEContentHFT = page_.data();
    gPDFEditReadHFT = read_.data();
    gPDFEditWriteHFT = write_.data();
    gFake = &state_;
  }
  void TearDown() override {
    gPagePDEContentHFT = saved_[0];
    gPDFEditReadHFT = saved_[1];
    gPDFEditWriteHFT = saved_[2];
    gFake = nullptr;
    AuditTest::TearDown();
  }
  std::vector<HFT> saved_;
  std::vector<HFTEntry> page_, read_, write_;
  FakeState state_;
};

std::shared_ptr<FakeElement> leaf(int32_t type) {
  return std::make_shared<FakeElement>(FakeElement{type, nullptr});
}
std::shared_ptr<FakeElement> holder(int32_t type, std::vector<std::shared_ptr<FakeElement>> kids) {
  return std::make_shared<FakeElement>(
      FakeElement{type, std::make_shared<FakeList>(FakeList{std::move(kids)})});
}
std::shared_ptr<FakeList> list(std::vector<std::shared_ptr<FakeElement>> kids) {
  return std::make_shared<FakeList>(FakeList{std::move(kids)});
}

// One word per visit: "L<index>/<count>" for a list, "E<type>" for an element of kind 1,
// "K<kind>.<index>" for the other kinds; then "@" and the stack's depth, and for element
// visits the kinds on the stack.
struct Recorder {
  std::vector<std::string> visits;
  int raiseAt = -1;
  bool throws = false; // at raiseAt, throw the runtime's lack of memory instead of raising
};

uint16_t Record(const tagContentState* s, const ContentStack* stack, void* client) {
  auto* r = static_cast<Recorder*>(client);
  std::string w;
  if (!s->element)
    w = "L" + std::to_string(s->index) + "/" + std::to_string(s->count);
  else if (s->kind == kContentElement)
    w = "E" + std::to_string(E(s->element) ? E(s->element)->type : -1);
  else
    w = "K" + std::to_string(s->kind) + "." + std::to_string(s->index);
  w += "@" + std::to_string(ContentStackCount(stack));
  r->visits.push_back(w);
  if (static_cast<int>(r->visits.size()) == r->raiseAt) {
    if (r->throws) throw std::bad_alloc();
    Core_Raise(0x20020099);
  }
  return 1;
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v)
    out += (out.empty() ? "" : " ") + s;
  return out;
}

TEST_F(WalkFakeTest, OrderOfVisits) {
  const struct {
    const char* what;
    std::shared_ptr<FakeList> page;
    const char* visits;
  } cases[] = {
      {"empty page", list({}), "L0/0@0"},
      {"one text element", list({leaf(1)}), "L0/1@0 E1@1 L1/1@0"},
      {"container with one element", list({holder(12, {leaf(1)})}),
       "L0/1@0 E12@1 K2.0@1 L0/1@2 E1@3 L1/1@2 K2.1@1 L1/1@0"},
      {"element of type 11", list({leaf(11)}), "L0/1@0 E11@1 K7.0@1 L1/1@0"},
      {"element of type 18", list({leaf(18)}), "L0/1@0 E18@1 K10.0@1 L1/1@0"},
      {"empty container", list({holder(12, {})}), "L0/1@0 E12@1 K2.0@1 L0/0@2 K2.1@1 L1/1@0"},
      {"form and group", list({holder(4, {leaf(3)}), holder(17, {})}),
       "L0/2@0 E4@1 K3.0@1 L0/1@2 E3@3 L1/1@2 K3.1@1 L1/2@0 E17@1 K4.0@1 L0/0@2 K4.1@1 "
       "L2/2@0"},
      {"nested containers", list({holder(12, {holder(12, {leaf(2)}), leaf(6)})}),
       "L0/1@0 E12@1 K2.0@1 L0/2@2 E12@3 K2.0@3 L0/1@4 E2@5 L1/1@4 K2.1@3 L1/2@2 E6@3 L2/2@2 "
       "K2.1@1 L1/1@0"},
  };
  for (const auto& c : cases) {
    state_ = FakeState{c.page};
    Recorder r;
    uint16_t ok = 0;
    EXPECT_EQ(testenv::raisedBy([&] { ok = PDPageTraverseContent(nullptr, &Record, &r, 7); }), 0u)
        << c.what;
    EXPECT_EQ(ok, 1) << c.what;
    EXPECT_EQ(joined(r.visits), c.visits) << c.what;
    EXPECT_EQ(state_.acquired, 1) << c.what;
    EXPECT_EQ(state_.released, 1) << c.what;
  }
}

TEST_F(WalkFakeTest, APageWithoutContentIsNotWalkedNorReleased) {
  state_ = FakeState{};
  Recorder r;
  uint16_t ok = 1;
  EXPECT_EQ(testenv::raisedBy([&] { ok = PDPageTraverseContent(nullptr, &Record, &r, 7); }), 0u);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(r.visits.empty());
  EXPECT_EQ(state_.released, 0);
}

TEST_F(WalkFakeTest, ARaisingCallbackReleasesTheContentAndTheErrorGoesOn) {
  // Raised at each step in turn, deep inside nested containers too: the content is released
  // once and every level freed (the leak checker sees the rest). A callback that throws is
  // taken as one that raised the code of its exception.
  auto page = list({holder(12, {holder(12, {leaf(1)})}), leaf(3)});
  for (bool throws : {false, true}) {
    for (int at = 1; at <= 14; ++at) {
      SCOPED_TRACE(std::string(throws ? "throws" : "raises") + " at " + std::to_string(at));
      state_ = FakeState{page};
      Recorder r;
      r.raiseAt = at;
      r.throws = throws;
      uint32_t code = 0;
      try {
        code = testenv::raisedBy([&] { PDPageTraverseContent(nullptr, &Record, &r, 7); });
      } catch (...) {
        ADD_FAILURE() << "the exception left the walk";
      }
      EXPECT_EQ(code, throws ? LSErrNoMemory : 0x20020099u);
      EXPECT_EQ(static_cast<int>(r.visits.size()), at);
      EXPECT_EQ(state_.released, 1);
    }
  }
}

TEST_F(WalkFakeTest, DeepNestingNeedsNoRecursion) {
  auto inner = leaf(1);
  for (int i = 0; i < 5000; ++i)
    inner = holder(12, {inner});
  state_ = FakeState{list({inner})};
  Recorder r;
  EXPECT_EQ(testenv::raisedBy([&] { PDPageTraverseContent(nullptr, &Record, &r, 7); }), 0u);
  EXPECT_EQ(r.visits.size(), 3u + 5000u * 5u);
  EXPECT_EQ(r.visits[1u + 5000u * 3u], "E1@" + std::to_string(2 * 5000 + 1));
  // Taken apart from the top, so that freeing the tree does not recurse 5,000 deep.
  while (inner->content && !inner->content->items.empty()) {
    auto next = inner->content->items[0];
    inner->content->items.clear();
    inner = next;
  }
}

// Over the host's own content layer.
class WalkHostTest : public satest::AuditTest {};

struct Types {
  std::vector<std::string> words;
};
uint16_t RecordTypes(const tagContentState* s, const ContentStack* stack, void* client) {
  auto* t = static_cast<Types*>(client);
  if (s->element && s->kind == kContentElement) {
    std::string w = std::to_string(PDFEditRead_ElementGetType(s->element));
    // The tag of the nearest enclosing container.
    for (uint32_t i = ContentStackCount(stack); i-- > 0;) {
      const tagContentState* up = ContentStackLevel(stack, i);
      if (up->kind == kContentContainer) {
        w += std::string("<") + Core_AtomText(PDFEditRead_ContainerGetTag(up->element));
        break;
      }
    }
    t->words.push_back(w);
  }
  return 1;
}

TEST_F(WalkHostTest, ElementsOfARealPageInContentOrderAndAFormThatDrawsItselfEnds) {
  host::kel::Document& d = openFixture("content_elements.pdf");
  PDDoc doc = pdOf(d);
  Types t;
  uint16_t ok = 0;
  EXPECT_EQ(testenv::raisedBy([&] {
              PDPage page = PDModel_DocAcquirePage(doc, 0);
              ok = PDPageTraverseContent(page, &RecordTypes, &t, gExtensionID);
              PDModel_PageRelease(page);
            }),
            0u);
  EXPECT_EQ(ok, 1);
  // Span > text, path, image, P > text, Artifact > path, Span > inline image, Fm1 > (text,
  // Fm2 > Fm1 again, without content), shading.
  EXPECT_EQ(joined(t.words), "12 1<Span 2 3 12 1<P 12 2<Artifact 12 3<Span 4 1 4 4 8");
}

} // namespace
