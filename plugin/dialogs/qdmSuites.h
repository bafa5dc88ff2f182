// The library's road to the host's dialog manager: one accessor per suite (get<Suite>(), which
// acquires every suite on first use) and one call object per suite entry, Suite_Name(...),
// generated from the entry lists of hostapi/qdmsuites.h. A call through a suite the host did
// not give raises LSErrNoSuite instead of calling through a null pointer.
#ifndef PLUGIN_DIALOGS_QDMSUITES_H
#define PLUGIN_DIALOGS_QDMSUITES_H

#include "hostapi/qdmsuites.h"

// The suites as the library holds them. sUnixHostSuite has no row in the table of suites; the
// library acquires it after the others.
#define QDM_DECLARE_SUITE_POINTER(T, name, version) extern const void* s##T;
QDM_SUITES(QDM_DECLARE_SUITE_POINTER)
extern const void* sUnixHostSuite;

#define QDM_DECLARE_ACCESSOR(T, name, version) const void* get##T();
QDM_SUITES(QDM_DECLARE_ACCESSOR)
const void* getUnixHostSuite();

[[noreturn]] void QDMSuiteMissing(const char* name);

namespace qdmcall {

#define QDM_SUITE_NAME_CONSTANT(T, name, version) inline constexpr const char* kName_##T = name;
QDM_SUITES(QDM_SUITE_NAME_CONSTANT)
inline constexpr const char* kName_UnixHostSuite = QDM_UNIX_HOST_SUITE_NAME;

// One typed call through a suite entry; the suite is read through its accessor at call time.
template <class Proto, const void* (*Get)(), const char* const* Name, int Entry> struct SuiteCall;
template <class R, class... P, const void* (*Get)(), const char* const* Name, int Entry>
struct SuiteCall<R (*)(P...), Get, Name, Entry> {
  R operator()(P... p) const {
    const void* suite = Get();
    if (!suite) QDMSuiteMissing(*Name);
    return reinterpret_cast<R (*)(P...)>(static_cast<const HFTEntry*>(suite)[Entry])(p...);
  }
};

} // namespace qdmcall

#define QDM_SUITE_CALL(T, sel, name, ret, params)                                                  \
  inline constexpr qdmcall::SuiteCall<T##_##name##_proto, &get##T, &qdmcall::kName_##T, sel>       \
      T##_##name{};
#define QDM_DECLARE_SUITE_CALLS(T, name, version) QDMSUITE_##T##_LIST(QDM_SUITE_CALL)
QDM_SUITES(QDM_DECLARE_SUITE_CALLS)
QDMSUITE_UnixHostSuite_LIST(QDM_SUITE_CALL)

    // One-word wrappers of host references, passed by value.
    struct IQDMDialog {
  QDMDialog fDialog;
  IQDMDialog(QDMDialog d = nullptr) : fDialog(d) {}
  operator QDMDialog() const { return fDialog; }
};
struct IQDMItem {
  QDMItem fItem;
  IQDMItem(QDMItem i = nullptr) : fItem(i) {}
  operator QDMItem() const { return fItem; }
};
struct IQDMEntry {
  QDMEntry fEntry;
  IQDMEntry(QDMEntry e = nullptr) : fEntry(e) {}
  operator QDMEntry() const { return fEntry; }
};
struct IQDMList {
  QDMList fList;
  IQDMList(QDMList l = nullptr) : fList(l) {}
  operator QDMList() const { return fList; }
};
struct IQDMListEntry {
  QDMListEntry fEntry;
  IQDMListEntry(QDMListEntry e = nullptr) : fEntry(e) {}
  operator QDMListEntry() const { return fEntry; }
};
struct IQDMHierarchyList {
  QDMHierarchyList fList;
  IQDMHierarchyList(QDMHierarchyList l = nullptr) : fList(l) {}
  operator QDMHierarchyList() const { return fList; }
};
struct IQDMNotifier {
  QDMNotifier fNotifier;
  IQDMNotifier(QDMNotifier n = nullptr) : fNotifier(n) {}
  operator QDMNotifier() const { return fNotifier; }
};
struct IQDMTracker {
  QDMTracker fTracker;
  IQDMTracker(QDMTracker t = nullptr) : fTracker(t) {}
  operator QDMTracker() const { return fTracker; }
};
struct IQDMDrawer {
  QDMDrawer fDrawer;
  IQDMDrawer(QDMDrawer d = nullptr) : fDrawer(d) {}
  operator QDMDrawer() const { return fDrawer; }
};
static_assert(sizeof(IQDMDialog) == sizeof(void*), "a wrapper is one word");

typedef _t_LSRect IQDMRect;

// The answer of an init callback for a dialog or item it cannot serve: 'PARM'.
constexpr LSErrorCode kQDMInitFailed = 0x5041524Du;

#endif
