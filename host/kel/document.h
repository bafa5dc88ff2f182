// Object documents (KelDoc): one qpdf document each, with the host's state about it. A PDF
// document (PDDoc) is an object document opened from a PDF file for the document model; an
// object document without one is a private or transport document of the library.
//
// Handles are encoded values, never pointers: a KelDoc, PDDoc or LVDoc carries the document's
// serial number, so a handle to a closed document is recognised and refused.
#ifndef HOST_KEL_DOCUMENT_H
#define HOST_KEL_DOCUMENT_H

#include "hostapi/types.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {
namespace kel {

// A direct object the library holds a handle to. The handle keeps qpdf's underlying object
// alive, so its address stays the object's identity for as long as the entry lives.
struct DirectEntry {
  QPDFObjectHandle object; // uninitialised once the entry was destroyed
};

// The direct registry's index from qpdf's object address to the id handed out: open
// addressing over one array of eight-byte slots (no node per entry), linear probing. A slot
// holds the id and 32 bits of the address's hash; the address itself is the entry's.
class DirectIndex {
public:
  // The id of the object at `key`, or 0.
  uint32_t find(const void* key, const std::vector<DirectEntry>& entries) const {
    if (slots_.empty()) return 0;
    const uint64_t h = hash(key);
    const uint32_t tag = static_cast<uint32_t>(h);
    for (std::size_t i = start(h);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.id == 0) return 0;
      if (s.tag == tag && s.id != kErased && entries[s.id].object.getObjectPtr() == key)
        return s.id;
    }
  }
  // Adds an id whose key is not present yet.
  void insert(const void* key, uint32_t id, const std::vector<DirectEntry>& entries);
  // Takes out the id, whose entry's key is `key`.
  void erase(const void* key, uint32_t id);
  std::size_t size() const { return live_; }

private:
  struct Slot {
    uint32_t id = 0; // 0: never used; kErased: used, then erased
    uint32_t tag = 0;
  };
  static constexpr uint32_t kErased = 0xFFFFFFFFu;
  static uint64_t hash(const void* key) {
    return reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull;
  }
  std::size_t start(uint64_t h) const {
    return static_cast<std::size_t>(h >> 40) & (slots_.size() - 1);
  }
  void grow(const std::vector<DirectEntry>& entries);
  std::vector<Slot> slots_; // a power of two in size
  std::size_t used_ = 0;    // live and erased slots
  std::size_t live_ = 0;
};

// qpdf's handle to an indirect object, kept by object number so that a handle resolves
// without a search of qpdf's object cache. qpdf keeps an indirect object's handle valid when
// the object is replaced, so a slot never goes stale while the document lives.
struct IndirectSlot {
  QPDFObjectHandle object;
  int generation = -1;
};

struct Document {
  uint32_t serial = 0;
  std::shared_ptr<QPDF> qpdf;
  std::string path;   // the file it was read from; empty for a new document
  std::string memory; // the file's bytes when qpdf reads them from memory (transport files)
  int fd = -1;        // the file qpdf reads, kept open for the file facts
  bool isPDDoc = false;
  int pdRefs = 0; // references to the PDDoc (PDModel 73 drops one; the last closes)
  uint32_t flags = 0;
  bool encrypted = false;
  std::vector<std::string> warnings; // qpdf's warnings so far, "file: text"
  LSFile file = nullptr;             // PDModel 79: made on first request
  bool rewritten = false; // a save wrote it from its objects: it may differ from its file

  DirectIndex directIds;
  std::vector<DirectEntry> directs; // by id; id 0 is never handed out
  // Kel 20's bytes of direct strings, by id: a pointer into one stays valid until the object
  // changes (the nodes do not move).
  std::unordered_map<uint32_t, std::string> directBytes;
  std::size_t liveDirects = 0;
  uint32_t nextDirect = 1;
  std::vector<IndirectSlot> indirects; // by object number, filled as objects are resolved
  // Object numbers at or above it are not kept in `indirects` (a hostile number would make
  // the vector huge): from the trailer's /Size, bounded by the file's size.
  uint32_t indirectLimit = 0;
  std::set<QPDFObjGen> destroyed;                  // indirect objects destroyed with Kel 15
  std::map<QPDFObjGen, std::string> indirectBytes; // Kel 20's bytes of indirect strings

  std::optional<std::map<QPDFObjGen, QPDFXRefEntry>> xref; // cached cross-reference table
  // From it, by object number: 1 where object (number, 0) is in an object stream. Made on the
  // first ask (Kel 55 asks for every object a walk meets).
  std::optional<std::vector<uint8_t>> compressed;
  std::shared_ptr<void> pageContents; // the page content layer's pages (host/content)

  // How messages name the document: its file, or "a new document".
  std::string label() const;
  // Marks the document changed (PDModel 74 bits 1 and 2). Every change of its objects the
  // host makes goes through here; `changed` names the container (qpdf's object address) when
  // only that one changed, null when the change may reach anywhere. A new object changes no
  // container there was: it is named itself.
  void touch(const void* changed = nullptr) {
    flags |= 0x3u;
    ++edits;
    if (editLog.size() < kEditLogLimit)
      editLog.push_back(changed);
    else
      editLog[touches % kEditLogLimit] = changed;
    ++touches;
  }
  // For a cache of the document's objects (host/pdmodel's name-tree index, host/structure's
  // parent-tree index): whether a change since `seen` (a count of touches) may have reached
  // one of its containers, which `isPart` recognises. Past the last kEditLogLimit changes only
  // the fact that there were more is known. Moves `seen` to now.
  template <class F> bool changedSince(uint64_t& seen, F&& isPart) {
    bool changed = touches - seen > kEditLogLimit;
    for (uint64_t t = seen; !changed && t < touches; ++t) {
      const void* c = editLog[t % kEditLogLimit];
      changed = !c || isPart(c);
    }
    seen = touches;
    return changed;
  }
  static constexpr std::size_t kEditLogLimit = 4096;
  uint64_t edits = 0; // changes so far, for a walk that must see them (Kel 4)
  // Calls of touch() so far: changes of its objects alone (not qpdf's mending of its pages as
  // it lists them), so the page content layer's fonts stay loaded while it stays.
  uint64_t touches = 0;
  std::vector<const void*> editLog;      // the last kEditLogLimit touches, touch t at t % limit
  std::shared_ptr<void> nameTreeIndex;   // host/pdmodel's index of the name tree last searched
  std::shared_ptr<void> parentTreeIndex; // host/structure's index of the parent tree
  std::shared_ptr<void> structureFacts;  // host/structure's facts of the tree and its elements
  std::shared_ptr<void> enumCache;       // Kel 4's keys of recently enumerated dictionaries
  // Moves qpdf's pending warnings into `warnings`.
  void collectWarnings();
  const std::map<QPDFObjGen, QPDFXRefEntry>& xrefTable();
  // Whether the cross-reference table puts object (number, generation) in an object stream.
  bool inObjectStream(uint32_t number, uint32_t generation);
};

struct OpenOptions {
  std::string password;
  // The prefix the file carries in place of "%PDF-" (five bytes), for transport files.
  std::string header = "%PDF-";
  bool asPDDoc = true;
};

// Opens a file. qpdf reads a regular file through positioned reads into a few cached blocks
// (reading through stdio, it seeks before every read), any other file through stdio.
// Throws HostError naming the file: LSErrFileNotFound, LSErrFileOpen,
// LSErrPDFBadFile (not a PDF, or unreadable even after recovery), LSErrPDFNeedPassword.
Document& openDocument(const std::string& path, const OpenOptions& options = {});
// A new, empty object document (Kel 40).
Document& newDocument();
void closeDocument(Document& doc);
void closeAllDocuments();
// For an application about to end: from now on a closed document is taken out of use (its
// handles are refused, its file closed) but its qpdf objects are not taken apart one by one;
// the system takes the memory back when the process ends.
void keepDocumentsAtExit();
std::size_t liveDocuments();

// The open document of a serial, or null: one index, as every handle resolves through it.
inline Document* findDocument(uint32_t serial);
// The document of a live handle; throws LSErrBadHandle otherwise.
Document& documentOf(KelDoc doc);
Document& documentOf(PDDoc doc);
Document& documentBySerial(uint32_t serial);

KelDoc kelDocOf(const Document& doc);
PDDoc pdDocOf(const Document& doc); // null when the document has no PDDoc
LVDoc lvDocOf(const Document& doc);
Document& documentOf(LVDoc doc);

// Test control: CoreTool 104 answers `count` for every document while set (a document of no
// objects, or of a count no small fixture reaches).
void overrideObjectCount(std::optional<int32_t> count);
std::optional<int32_t> objectCountOverride();

// Test control: the serial numbers start again from `next`, to exercise their wrap-around.
void setNextSerial(uint32_t next);
constexpr uint32_t kMaxSerial = 0x3FFF; // 14 bits in a KelObj

// Runs f, turning what qpdf throws into a HostError that names the document.
template <class F> auto guardQpdf(Document& doc, F&& f) -> decltype(f());
[[noreturn]] void rethrowQpdf(const Document& doc);

} // namespace kel
} // namespace host

namespace host {
namespace kel {
namespace detail {
// The open documents by serial, kept by document.cpp beside the ones it owns.
extern Document* gDocumentBySerial[kMaxSerial + 1];
} // namespace detail
} // namespace kel
} // namespace host

inline host::kel::Document* host::kel::findDocument(uint32_t serial) {
  return serial <= kMaxSerial ? detail::gDocumentBySerial[serial] : nullptr;
}

template <class F> auto host::kel::guardQpdf(Document& doc, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    rethrowQpdf(doc);
  }
}

#endif
