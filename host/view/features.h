// The optional tables of other software: "FeatHFT" (a feature with an output folder),
// "XFA" (XFA forms) and "FLOWReflow" (reflow). This host offers none of them unless a test
// asks for them before the host starts.
#ifndef HOST_VIEW_FEATURES_H
#define HOST_VIEW_FEATURES_H

#include <string>

namespace host {
namespace features {

struct Offer {
  bool feat = false;
  bool xfa = false;
  bool reflow = false;
};
// What the next startHost() registers; stays until changed.
void offer(const Offer& o);
const Offer& offered();

// FeatHFT: whether the feature runs (selector 5) and its output folder (selector 2).
void setFeatRunning(bool on);
void setFeatFolder(const std::string& folder);

} // namespace features
} // namespace host

#endif
