/*
 * Steps through a page's nested content with an explicit stack, calling back once per step. The
 * level in hand is in current and its ancestors are on the stack: going down pushes the level and
 * makes a child, going up frees the level and pops its parent, which is then visited again. Levels
 * are raw pointers freed by hand after the handler, and library exceptions are turned into host
 * raises before they reach it.
 */
#include "AccContentWalk.h"

#include "AccCheckData.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "hostapi/errors.h"

namespace {

const uint32_t kStackCapacity = 64;
const uint32_t kStackStep = 64;

tagContentState* NewLevel(PDEElement element, PDEContent content, int32_t kind, int32_t count) {
  tagContentState* level = new (std::nothrow) tagContentState{element, content, 0, kind, count};
  if (!level) Core_Raise(LSErrNoMemory);
  return level;
}

int32_t KindOfType(int32_t type) {
  switch (type) {
  case PDEContainer:
    return kContentContainer;
  case PDEForm:
    return kContentForm;
  case PDEGroup:
    return kContentGroup;
  case PDEClip:
    return kContentClip;
  case PDEOther:
    return kContentOther;
  default:
    return kContentElement;
  }
}

PDEContent ContentOf(const tagContentState* level) {
  switch (level->kind) {
  case kContentContainer:
    return PDFEditRead_ContainerGetContent(level->element);
  case kContentForm:
    return PDFEditWrite_FormGetContent(level->element);
  default:
    return PDFEditRead_GroupGetContent(level->element);
  }
}

} // namespace

void AccRaise(uint32_t code) {
  Core_Raise(code);
}

uint32_t ContentStackCount(const ContentStack* stack) {
  return stack->size();
}

const tagContentState* ContentStackLevel(const ContentStack* stack, uint32_t i) {
  // The stack offers its items only through its non-const array; reading changes nothing.
  return const_cast<ContentStack*>(stack)->array()[i];
}

uint16_t PDPageTraverseContent(PDPage page, ContentCallback callback, void* clientData,
                               uint32_t extension) {
  // Volatile, as they change inside the guarded block and are read after a raise has jumped out of
  // it.
  tagContentState* volatile current = nullptr;
  tagContentState* volatile building = nullptr;
  ContentStack* volatile stack = nullptr;
  volatile bool acquired = false;
  volatile uint16_t answer = 0;
  volatile uint32_t code = 0;
  MI_DURING
  AccRaiseLibraryErrors([] { AccCheckEnsureAllocator(); });
  current = NewLevel(nullptr, nullptr, kContentList, 0);
  AccRaiseLibraryErrors([&] {
    stack = new (std::nothrow) ContentStack(gpOpNewAllocator, kStackCapacity, kStackStep);
  });
  if (!stack) Core_Raise(LSErrNoMemory);
  PDEContent pageContent = PagePDEContent_AcquirePageContent(page, extension);
  if (pageContent) {
    // Released at the end only when it was acquired: a page without content gives nothing
    // back.
    acquired = true;
    current->content = pageContent;
    current->count = PDFEditRead_ContentGetNumElems(pageContent);
    for (;;) {
      tagContentState* level = current;
      ContentStack* s = stack;
      AccRaiseLibraryErrors([&] { callback(level, s, clientData); });
      bool up = false;
      switch (level->kind) {
      case kContentList:
        if (level->index < level->count) {
          PDEElement e = PDFEditRead_ContentGetElem(level->content, level->index);
          ++level->index;
          // The child stays in building until its parent is on the stack. If the push fails,
          // current still holds the parent and building the child, so the cleanup frees each once.
          building = NewLevel(e, nullptr, kContentElement, 0);
          AccRaiseLibraryErrors([&] { s->push(level); });
          current = building;
          building = nullptr;
        } else {
          up = true;
        }
        break;
      case kContentElement: {
        int32_t kind = KindOfType(PDFEditRead_ElementGetType(level->element));
        // The level takes its new kind in place and is visited again on the next turn; a plain
        // element goes straight up.
        if (kind != kContentElement)
          level->kind = kind;
        else
          up = true;
        break;
      }
      case kContentContainer:
      case kContentForm:
      case kContentGroup:
        // Index tells the way in from the way out. A page with one type 12 element around one
        // plain element gives eight calls: list, element, container at 0, inner list, inner
        // element, inner list, container at 1, list.
        if (level->index == 0) {
          level->index = 1;
          PDEContent inner = ContentOf(level);
          building = NewLevel(nullptr, inner, kContentList, PDFEditRead_ContentGetNumElems(inner));
          AccRaiseLibraryErrors([&] { s->push(level); });
          current = building;
          building = nullptr;
        } else {
          up = true;
        }
        break;
      default:
        up = true;
      }
      if (up) {
        // An empty stack means the page's own list is done. The loop ends before the delete, as
        // current still points to that list and is freed below.
        if (s->empty()) break;
        delete level;
        current = s->top();
        s->pop();
      }
    }
    answer = 1;
  }
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  // Every level still held is freed, those on the stack too: after an error they are the
  // ancestors of the level that failed.
  if (stack) {
    while (!stack->empty()) {
      delete stack->top();
      stack->pop();
    }
    delete stack;
  }
  if (acquired) {
    // The release has its own handler, so a raise here still lets current and building be freed;
    // an earlier error keeps its code.
    volatile uint32_t releaseCode = 0;
    MI_DURING
    PagePDEContent_ReleasePageContent(page, extension);
    MI_HANDLER
    releaseCode = MI_ERRORCODE;
    MI_END_HANDLER
    if (!code) code = releaseCode;
  }
  delete current;
  delete building;
  if (code) Core_Raise(code);
  return answer;
}
