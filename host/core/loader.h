// Loading a plug-in: dlopen, its entry, set-up and handshake, then the four lifecycle
// callbacks in the host's order. Every call into the plug-in is inside a host frame; a raise
// that escapes the plug-in is reported and the host carries on.
#ifndef HOST_CORE_LOADER_H
#define HOST_CORE_LOADER_H

#include "hostapi/records.h"

#include <string>
#include <vector>

namespace host {

struct LoadStep {
  std::string name; // "main", "set-up", "handshake", "export tables", ...
  bool answer = false;
  bool raised = false;
  LSErrorCode code = 0;
  std::string report; // for a raise: "<step> failed: error 0x..."
};

class Plugin {
public:
  // Opens the library; throws HostError naming the file when it cannot be loaded or has no
  // entry.
  explicit Plugin(const std::string& path);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Runs the entry, set-up, handshake and the load-time lifecycle steps (export, import, init).
  // Answers true when every one succeeded. A false or raised step stops the loading.
  bool load();
  // The unload step, once, when loading got as far as the handshake.
  void unload();

  const std::string& path() const { return path_; }
  const std::string& extensionName() const { return extensionName_; }
  uint32_t extensionID() const { return extensionID_; }
  const std::vector<LoadStep>& steps() const { return steps_; }
  void* handle() const { return handle_; }
  bool loaded() const { return loaded_; }

  // The version the host offers the entry (tests change it).
  uint32_t hostVersion = LS_HANDSHAKE_VERSION;

private:
  bool callLifecycle(const char* name, LSCallback cb);

  std::string path_;
  void* handle_ = nullptr;
  uint32_t extensionID_;
  std::string extensionName_;
  LSHandshakeRec handshake_{};
  bool handshakeDone_ = false;
  bool loaded_ = false;
  bool unloaded_ = false;
  std::vector<LoadStep> steps_;
};

} // namespace host

#endif
