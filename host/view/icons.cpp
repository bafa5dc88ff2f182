/*
 * Makes icon bundles that the library can use through a table of procedures, and keeps their image
 * bytes in memory. A registry owns each bundle and is keyed by the address of the record inside
 * it; that address is the handle the library holds. The procedures look the handle up before using
 * it, so a released bundle raises. The same record also serves as the data of an icon.
 */
#include "icons.h"

#include "host/core/error.h"
#include "host/core/handles.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/files/streams.h"

#include <memory>

namespace host {
namespace icons {
namespace {

// The record's address is handed out, so a bundle stays in one place on the heap while it is live.
struct Bundle {
  LVIconBundle record{};
  Recorded content;
};

// The handle is the bundle's record, which the library reads.
HandleRegistry<Bundle, LVIconBundle>& bundles() {
  static HandleRegistry<Bundle, LVIconBundle> m;
  return m;
}

Bundle& bundleOf(LVIconBundle* b) {
  Bundle* bundle = b ? bundles().find(b) : nullptr;
  if (!bundle) throw HostError(LSErrBadHandle, "an icon bundle that is not live");
  return *bundle;
}

// An image made for the state wins; failing that the first image stands in, and null means that
// the bundle has no images. With variants 0 and 2, state 1 gets the image of variant 0.
const Image* imageFor(const Bundle& b, int16_t state) {
  for (const Image& i : b.content.images)
    if (i.variant == static_cast<uint16_t>(state)) return &i;
  return b.content.images.empty() ? nullptr : &b.content.images.front();
}

// The caller makes sure that four bytes exist from `at`. The casts to unsigned keep a byte of 0x80
// or more from spreading its sign: 00 00 01 00 gives 256.
uint32_t bigEndian32(const std::string& s, std::size_t at) {
  return uint32_t(static_cast<unsigned char>(s[at])) << 24 |
         uint32_t(static_cast<unsigned char>(s[at + 1])) << 16 |
         uint32_t(static_cast<unsigned char>(s[at + 2])) << 8 |
         uint32_t(static_cast<unsigned char>(s[at + 3]));
}

// A PNG image's size from its header; 0 by 0 for anything else.
void measure(LVIconBundle* bundle, int32_t* width, int32_t* height) {
  const Image* i = imageFor(bundleOf(bundle), 0);
  int32_t w = 0, h = 0;
  // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type.
  // Width is therefore at 16 and height at 20, which takes 24 bytes in all.
  if (i && i->bytes.size() >= 24 && i->bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    w = static_cast<int32_t>(bigEndian32(i->bytes, 16));
    h = static_cast<int32_t>(bigEndian32(i->bytes, 20));
  }
  if (width) *width = w;
  if (height) *height = h;
}

LSStm openStm(LVIconBundle* bundle, int16_t state) {
  const Image* i = imageFor(bundleOf(bundle), state);
  // A bundle without images gives an empty stream, not a null one.
  return files::makeMemoryStream(i ? i->bytes : std::string());
}

uint32_t getFlags(LVIconBundle* bundle) {
  return bundleOf(bundle).content.bundleFlag;
}

void release(LVIconBundle* bundle) {
  // Called for its check alone: releasing a bundle twice raises instead of passing silently.
  bundleOf(bundle);
  bundles().erase(bundle);
}

// The library calls the handler's procedures directly: they raise as table slots do.
const LVIconBundleHandler kHandler = {sizeof(LVIconBundleHandler), 0,
                                      &Thunk<&measure>::call,      &Thunk<&openStm>::call,
                                      &Thunk<&getFlags>::call,     &Thunk<&release>::call};

// Takes the streams over: each is read to its end and closed.
LVIconBundle* lvIconBundleNew(uint16_t bundleFlag, const LVIconBundleEntry* entries,
                              int32_t count) {
  if (count < 0 || (count > 0 && !entries))
    throw HostError(LSErrBadParameter, "an icon bundle of a negative count or without entries");
  auto b = std::make_unique<Bundle>();
  b->record.tag[0] = LV_ICON_BUNDLE_TAG0;
  b->record.tag[1] = LV_ICON_BUNDLE_TAG1;
  b->record.version = LV_ICON_BUNDLE_VERSION;
  b->record.handler = &kHandler;
  b->content.bundleFlag = bundleFlag;
  for (int32_t i = 0; i < count; ++i) {
    // An entry without a stream still adds an image with no bytes, so the images keep the number
    // and order of the entries.
    Image image{entries[i].variant, {}};
    if (entries[i].stream) {
      char buf[4096];
      for (std::size_t n; (n = files::streamOf(entries[i].stream).read(buf, sizeof buf)) > 0;)
        image.bytes.append(buf, n);
      files::closeStream(entries[i].stream);
    }
    b->content.images.push_back(std::move(image));
  }
  b->record.data = b.get();
  // The pointer is taken before the move, which leaves `b` empty. Moving the owner does not move
  // the bundle, so the address stays good.
  LVIconBundle* r = &b->record;
  return bundles().add(r, std::move(b));
}

// Icons are the bundles this host makes: an icon's data is its own record.
const LVIconBundle* iconData(LVIcon icon) {
  if (!icon) return nullptr;
  const LVIconBundle* b = reinterpret_cast<const LVIconBundle*>(icon);
  // The cast proves nothing, so the address is looked up among the live bundles before it is
  // returned.
  if (!bundles().has(b)) throw HostError(LSErrBadHandle, "an icon that is not live");
  return b;
}

} // namespace

const Recorded* recorded(const LVIconBundle* bundle) {
  // Unlike the handler's procedures, this answers null for an unknown bundle and does not raise.
  const Bundle* b = bundles().find(bundle);
  return b ? &b->content : nullptr;
}

std::size_t liveBundles() {
  return bundles().size();
}

void stopIcons() {
  bundles().takeAll();
}

} // namespace icons

void fillIconTables(HostTable& view, HostTable& ui) {
  HOST_FILL(view, LudoView, IconBundleNew, icons::lvIconBundleNew);
  HOST_FILL(ui, LudoViewUserInterface, IconData, icons::iconData);
}

} // namespace host
