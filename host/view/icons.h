// Icon bundles the host makes (LudoView 520): the images of each state, read from the streams
// given when the bundle was made. Tests read what a bundle recorded.
#ifndef HOST_VIEW_ICONS_H
#define HOST_VIEW_ICONS_H

#include "hostapi/ludoview.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace icons {

struct Image {
  uint16_t variant;
  std::string bytes;
};
struct Recorded {
  uint16_t bundleFlag;
  std::vector<Image> images;
};

// What a bundle the host made holds; null for any other bundle.
const Recorded* recorded(const LVIconBundle* bundle);
std::size_t liveBundles();
// Forgets every bundle (the host stops).
void stopIcons();

} // namespace icons
} // namespace host

#endif
