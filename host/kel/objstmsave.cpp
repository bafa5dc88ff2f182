#include "objstmsave.h"

#include "host/core/error.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {
namespace kel {
namespace {

using OH = QPDFObjectHandle;

// In an object's text a reference is this byte and the referred object's place in the list of
// objects met (four bytes), replaced by its new number when the text is written. The byte never
// stands in the text otherwise: strings and names are written with it escaped.
constexpr char kRefMark = '\x01';

uint64_t keyOf(QPDFObjGen og) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(og.getObj())) << 32) |
         static_cast<uint32_t>(og.getGen());
}

// Trailer keys that describe the input's cross-reference, or that this writer makes anew.
bool isTrailerStructure(const std::string& key) {
  static const char* const kKeys[] = {"/Size",   "/Prev",  "/XRefStm", "/Type",
                                      "/W",      "/Index", "/Filter",  "/DecodeParms",
                                      "/Length", "/ID",    "/Encrypt"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

// A name as PDF writes it: the bytes that are regular characters as they are, others as #xx.
void appendName(std::string& out, const std::string& name) {
  bool plain = !name.empty() && name[0] == '/';
  for (std::size_t i = 1; plain && i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    plain = c > 32 && c < 127 && !std::strchr("#()<>[]{}/%", c);
  }
  if (plain)
    out += name;
  else
    out += OH::newName(name).unparse();
}

std::string deflated(const std::string& data) {
  std::string out;
  Pl_String sink("deflated", nullptr, out);
  Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  flate.finish();
  return out;
}

int bytesFor(uint64_t v) {
  int n = 1;
  while (n < 8 && (v >> (8 * n)) != 0)
    ++n;
  return n;
}

// Texts kept in blocks of 1 MB (one of its own for a longer text), so that keeping them never
// copies those kept before.
class TextStore {
public:
  std::pair<const char*, uint32_t> keep(const std::string& text) {
    if (text.size() > kBlock - used_ || blocks_.empty()) {
      std::size_t size = std::max(kBlock, text.size());
      blocks_.emplace_back(new char[size]); // not cleared: only what is kept is touched
      used_ = size == kBlock ? 0 : kBlock;  // a text of its own fills its block
      if (size != kBlock) {
        std::memcpy(blocks_.back().get(), text.data(), text.size());
        return {blocks_.back().get(), static_cast<uint32_t>(text.size())};
      }
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, static_cast<uint32_t>(text.size())};
  }

private:
  static constexpr std::size_t kBlock = 1u << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
};

// A signature dictionary is written plainly, as qpdf's writer does, so that its bytes can be
// found in the file.
bool isSignature(OH& o) {
  static const std::string kByteRange = "/ByteRange", kContents = "/Contents", kSig = "/Sig";
  return o.isDictionary() && o.hasKey(kByteRange) && o.hasKey(kContents) &&
         o.isDictionaryOfType(kSig);
}

// One indirect object the trailer reaches.
struct Found {
  OH object;
  const char* text = nullptr; // a stream's dictionary without /Length; the object otherwise
  uint32_t length = 0;
  int stream = 0; // the input's object stream it stays in, 0 when written plainly
  int index = 0;  // its place there
  int number = 0; // its number in the output
};

// The objects the trailer reaches, each once, in the order met (breadth first), with their
// texts, and the trailer's entries for the cross-reference stream's dictionary.
class Collector {
public:
  explicit Collector(Document& doc) : xref_(doc.xrefTable()) {
    // Objects are found by number in a vector, unless the numbers are far sparser than the
    // objects (a hostile one near 2^31), when a hash map takes them.
    // (qpdf's object count is not asked: it resolves every object of the file first.)
    std::size_t highest =
        xref_.empty() ? 0 : static_cast<std::size_t>(std::max(0, xref_.rbegin()->first.getObj()));
    if (highest <= 8 * xref_.size() + (1u << 20)) byNumber_.assign(highest + 1, 0);
  }

  std::deque<Found> found; // a deque: growing it never holds two copies
  std::string trailerText; // "/Root ... /Info ... " with reference marks
  TextStore texts;

  void collect(OH trailer) {
    for (auto& [key, value] : trailer.getDictAsMap()) {
      if (isTrailerStructure(key) || value.isNull()) continue;
      appendName(trailerText, key);
      trailerText += ' ';
      append(trailerText, value);
      trailerText += ' ';
    }
    std::string text;
    for (std::size_t next = 0; next < found.size(); ++next) {
      OH o = found[next].object;
      text.clear();
      if (o.isStream()) {
        appendDict(text, o.getDict(), true);
      } else {
        appendDirect(text, o);
        QPDFObjGen og = o.getObjGen();
        auto it = xref_.find(og);
        if (og.getGen() == 0 && it != xref_.end() && it->second.getType() == 2 && !isSignature(o)) {
          found[next].stream = it->second.getObjStreamNumber();
          found[next].index = it->second.getObjStreamIndex();
        }
      }
      std::tie(found[next].text, found[next].length) = texts.keep(text);
    }
    std::vector<uint32_t>().swap(byNumber_);
    std::unordered_map<uint64_t, uint32_t>().swap(others_);
  }

private:
  const std::map<QPDFObjGen, QPDFXRefEntry>& xref_;
  std::vector<uint32_t> byNumber_;                // id + 1 by object number, 0 when not met
  std::unordered_map<uint64_t, uint32_t> others_; // the rest, by number and generation

  // The place of o in `found`, added when it is met for the first time.
  uint32_t idOf(OH& o) {
    QPDFObjGen og = o.getObjGen();
    std::size_t n = static_cast<std::size_t>(og.getObj());
    if (n < byNumber_.size()) {
      uint32_t& slot = byNumber_[n];
      if (slot && found[slot - 1].object.getObjGen() == og) return slot - 1;
      if (!slot) {
        slot = static_cast<uint32_t>(found.size()) + 1;
        found.push_back(Found{o});
        return slot - 1;
      }
    }
    auto [it, added] = others_.emplace(keyOf(og), static_cast<uint32_t>(found.size()));
    if (added) found.push_back(Found{o});
    return it->second;
  }

  // Appends o in the marked form: a reference, or the direct object itself.
  void append(std::string& out, OH& o) {
    if (!o.isIndirect()) {
      appendDirect(out, o);
      return;
    }
    // A reference to the null object (one that is not there, too) is null.
    if (o.isNull()) {
      out += "null";
      return;
    }
    uint32_t id = idOf(o);
    out += kRefMark;
    for (int b = 3; b >= 0; --b)
      out += static_cast<char>((id >> (8 * b)) & 0xFF);
  }

  void appendDict(std::string& out, OH dict, bool streamDict) {
    out += "<< ";
    for (auto& [key, value] : dict.getDictAsMap()) {
      if (value.isNull()) continue; // a null value is no entry
      if (streamDict && key == "/Length") continue;
      appendName(out, key);
      out += ' ';
      append(out, value);
      out += ' ';
    }
    out += ">>";
  }

  // o's own value: its elements and entries as references or direct objects.
  void appendDirect(std::string& out, OH& o) {
    switch (o.getTypeCode()) {
    case ::ot_null:
      out += "null";
      break;
    case ::ot_boolean:
      out += o.getBoolValue() ? "true" : "false";
      break;
    case ::ot_integer:
      out += std::to_string(o.getIntValue());
      break;
    case ::ot_real:
      out += o.getRealValue();
      break;
    case ::ot_name:
      appendName(out, o.getName());
      break;
    case ::ot_string:
      out += o.unparseResolved();
      break;
    case ::ot_array:
      out += "[ ";
      for (OH& item : o.getArrayAsVector()) {
        append(out, item);
        out += ' ';
      }
      out += ']';
      break;
    case ::ot_dictionary:
      appendDict(out, o, false);
      break;
    default:
      // A stream inside another object, an operator or a destroyed object: no PDF form.
      throw HostError(LSErrGeneral, "an object that cannot be written stands in the document");
    }
  }
};

struct Writer {
  std::FILE* f;
  const std::string& target;
  uint64_t at = 0;

  void put(const char* data, std::size_t n) {
    if (n && std::fwrite(data, 1, n, f) != n)
      throw HostError(LSErrFileWrite, target + ": " + std::strerror(errno));
    at += n;
  }
  void put(const std::string& s) { put(s.data(), s.size()); }
};

// Appends the text with each reference mark replaced by "N 0 R".
void resolveMarks(std::string& out, const char* text, std::size_t length,
                  const std::deque<Found>& found) {
  const char* end = text + length;
  for (;;) {
    const char* mark = static_cast<const char*>(std::memchr(text, kRefMark, end - text));
    if (!mark) break;
    out.append(text, mark);
    uint32_t id = 0;
    for (int b = 1; b <= 4 && mark + b < end; ++b)
      id = (id << 8) | static_cast<unsigned char>(mark[b]);
    if (end - mark < 5 || id >= found.size())
      throw HostError(LSErrGeneral, "the writer met a reference it did not make");
    out += std::to_string(found[id].number);
    out += " 0 R";
    text = mark + 5;
  }
  out.append(text, end);
}
void resolveMarks(std::string& out, const Found& o, const std::deque<Found>& found) {
  resolveMarks(out, o.text, o.length, found);
}

// A cross-reference entry: 1 at an offset, 2 in an object stream, 0 free.
struct Entry {
  uint8_t type = 0;
  uint64_t field2 = 0;
  uint32_t field3 = 0;
};

// "1.5" at least: the first version with object streams and cross-reference streams.
std::string versionOf(QPDF& q) {
  std::string v = q.getPDFVersion();
  int major = 0, minor = 0;
  if (std::sscanf(v.c_str(), "%d.%d", &major, &minor) != 2 || major < 1 ||
      (major == 1 && minor < 5))
    return "1.5";
  return std::to_string(major) + "." + std::to_string(minor);
}

} // namespace

bool canWriteKeepingObjectStreams(Document& doc) {
  if (!doc.qpdf || doc.encrypted || doc.qpdf->isEncrypted()) return false;
  for (const auto& [og, entry] : doc.xrefTable())
    if (entry.getType() == 2) return true;
  return false;
}

void writeKeepingObjectStreams(Document& doc, std::FILE* f, const std::string& target) {
  QPDF& q = *doc.qpdf;
  OH trailer = q.getTrailer();
  Collector collector(doc);
  collector.collect(trailer);
  std::deque<Found>& found = collector.found;

  // Numbers in the order met; when the first object of an input object stream is met, the
  // stream takes the next number and its objects the numbers after it, as qpdf's writer does.
  std::map<int, std::vector<uint32_t>> members; // by input stream, in their order there
  for (uint32_t i = 0; i < found.size(); ++i)
    if (found[i].stream) members[found[i].stream].push_back(i);
  for (auto& [stream, list] : members)
    std::stable_sort(list.begin(), list.end(),
                     [&](uint32_t a, uint32_t b) { return found[a].index < found[b].index; });
  struct Slot {
    bool isStream; // an output object stream
    uint32_t id;   // the object, or the input stream's number
  };
  std::vector<Slot> order;
  order.reserve(found.size() + members.size());
  int next = 1;
  for (uint32_t i = 0; i < found.size(); ++i) {
    if (found[i].number) continue;
    if (!found[i].stream) {
      found[i].number = next++;
      order.push_back({false, i});
      continue;
    }
    order.push_back({true, static_cast<uint32_t>(found[i].stream)});
    ++next;
    for (uint32_t m : members[found[i].stream]) {
      found[m].number = next++;
      order.push_back({false, m});
    }
  }
  int xrefNumber = next;
  std::vector<Entry> entries(static_cast<std::size_t>(xrefNumber) + 1);

  Writer out{f, target};
  out.put("%PDF-" + versionOf(q) + "\n%\xbf\xf7\xa2\xfe\n");
  std::string text;
  int number = 0;
  for (const Slot& slot : order) {
    ++number;
    if (slot.isStream) {
      const std::vector<uint32_t>& list = members[static_cast<int>(slot.id)];
      std::string offsets, body;
      for (std::size_t k = 0; k < list.size(); ++k) {
        const Found& m = found[list[k]];
        offsets += std::to_string(m.number);
        offsets += ' ';
        offsets += std::to_string(body.size());
        offsets += ' ';
        resolveMarks(body, m, found);
        body += '\n';
        Entry& e = entries[static_cast<std::size_t>(m.number)];
        e.type = 2;
        e.field2 = static_cast<uint64_t>(number);
        e.field3 = static_cast<uint32_t>(k);
      }
      offsets.back() = '\n';
      std::string data = deflated(offsets + body);
      entries[static_cast<std::size_t>(number)] = {1, out.at, 0};
      out.put(std::to_string(number) + " 0 obj\n<< /Type /ObjStm /Length " +
              std::to_string(data.size()) + " /N " + std::to_string(list.size()) + " /First " +
              std::to_string(offsets.size()) + " /Filter /FlateDecode >>\nstream\n");
      out.put(data);
      out.put("endstream\nendobj\n");
      continue;
    }
    Found& o = found[slot.id];
    if (o.stream) continue; // written with its object stream
    entries[static_cast<std::size_t>(number)] = {1, out.at, 0};
    text = std::to_string(number) + " 0 obj\n";
    if (o.object.isStream()) {
      std::shared_ptr<Buffer> data = o.object.getRawStreamData();
      // The dictionary's text ends in ">>": the length goes in before it.
      resolveMarks(text, o.text, o.length - 2, found);
      text += "/Length " + std::to_string(data->getSize()) + " >>";
      text += "\nstream\n";
      out.put(text);
      out.put(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      // As qpdf's writer: no end of line between the data and "endstream".
      out.put("endstream\nendobj\n");
    } else {
      resolveMarks(text, o, found);
      text += "\nendobj\n";
      out.put(text);
    }
  }

  // The cross-reference stream, each row differenced against the row above (PNG Up).
  uint64_t xrefAt = out.at;
  entries[static_cast<std::size_t>(xrefNumber)] = {1, xrefAt, 0};
  uint64_t wide2 = 0;
  uint32_t wide3 = 0;
  for (const Entry& e : entries) {
    wide2 = std::max(wide2, e.field2);
    wide3 = std::max(wide3, e.field3);
  }
  int w2 = bytesFor(wide2), w3 = bytesFor(wide3);
  std::size_t columns = static_cast<std::size_t>(1 + w2 + w3);
  std::string rows;
  rows.reserve(entries.size() * (columns + 1));
  std::vector<unsigned char> row(columns), above(columns, 0);
  for (const Entry& e : entries) {
    row[0] = e.type;
    for (int b = 0; b < w2; ++b)
      row[static_cast<std::size_t>(1 + b)] =
          static_cast<unsigned char>(e.field2 >> (8 * (w2 - 1 - b)));
    for (int b = 0; b < w3; ++b)
      row[static_cast<std::size_t>(1 + w2 + b)] =
          static_cast<unsigned char>(e.field3 >> (8 * (w3 - 1 - b)));
    rows += '\x02';
    for (std::size_t c = 0; c < columns; ++c)
      rows += static_cast<char>(static_cast<unsigned char>(row[c] - above[c]));
    above.swap(row);
  }
  std::string data = deflated(rows);

  // The trailer's own entries (the catalog, the information dictionary, ...) go into the
  // cross-reference stream's dictionary.
  std::string dict = "<< ";
  resolveMarks(dict, collector.trailerText.data(), collector.trailerText.size(), found);
  // The identifier's first half names the document and stays; the second names this file.
  unsigned char fresh[16];
  QUtil::initializeWithRandomBytes(fresh, sizeof fresh);
  std::string second(reinterpret_cast<const char*>(fresh), sizeof fresh);
  OH id = trailer.getKey("/ID");
  std::string first = id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString()
                          ? id.getArrayItem(0).getStringValue()
                          : second;
  dict += "/ID [<" + QUtil::hex_encode(first) + "><" + QUtil::hex_encode(second) +
          ">] /Type /XRef /Size " + std::to_string(entries.size()) + " /W [ 1 " +
          std::to_string(w2) + " " + std::to_string(w3) +
          " ] /Filter /FlateDecode /DecodeParms << /Columns " + std::to_string(columns) +
          " /Predictor 12 >> /Length " + std::to_string(data.size()) + " >>";
  out.put(std::to_string(xrefNumber) + " 0 obj\n" + dict + "\nstream\n");
  out.put(data);
  out.put("endstream\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n");
}

} // namespace kel
} // namespace host
