/*
 * Opens a plug-in library and drives it through its entry, set-up, handshake and lifecycle
 * callbacks. Each stage hands the next what it needs: the entry gives the set-up procedure, set-up
 * gives the handshake procedure, and the handshake fills the record that holds the callbacks. The
 * outcome of each call is kept as a LoadStep, and the first failure ends the loading.
 */
#include "loader.h"

#include "atoms.h"
#include "callbacks.h"
#include "error.h"
#include "frames.h"
#include "host.h"
#include "resources.h"
#include "servers.h"

#include <cstdio>
#include <dlfcn.h>

namespace host {
namespace {
uint32_t gNextExtensionID = 1;

LoadStep stepOf(const char* name) {
  LoadStep s;
  s.name = name;
  return s;
}

void noteRaise(LoadStep& s, const HostError& e) {
  s.raised = true;
  s.code = e.code();
  s.report = s.name + " failed: " + describeError(e.code());
  std::fprintf(stderr, "ludo: %s\n", s.report.c_str());
}
} // namespace

Plugin::Plugin(const std::string& path) : path_(path), extensionID_(gNextExtensionID++) {
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the open
  // instead of a later call; RTLD_LOCAL keeps its symbols from serving libraries opened
  // afterwards.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    throw HostError(LSErrFileOpen,
                    "cannot load the plug-in " + path + ": " + (why ? why : "unknown reason"));
  }
  resources::registerModule(handle_);
  pluginOpened(extensionID_, path_);
}

Plugin::~Plugin() {
  // A plug-in that got through the handshake is still owed its unload step. An exception leaving a
  // destructor would end the program, so none gets past this block.
  if (handshakeDone_ && !unloaded_) {
    try {
      unload();
    } catch (...) {
    }
  }
  if (handle_) {
    // The tables it published point into the library: none may outlive it.
    servers::forgetExtension(extensionID_);
    resources::unregisterModule(handle_);
    pluginClosed(extensionID_);
    // Closing comes last, since the calls above work with the handle or with what the library
    // published.
    dlclose(handle_);
  }
}

// A raise leaves the answer false, so load() treats it like a callback that refused.
bool Plugin::callLifecycle(const char* name, LSCallback cb) {
  LoadStep s = stepOf(name);
  try {
    auto proc = callbackAs<LSLifecycleProc>(cb);
    s.answer = guarded([&] { return proc(); }) != 0;
  } catch (const HostError& e) {
    noteRaise(s, e);
  }
  steps_.push_back(s);
  return s.answer;
}

bool Plugin::load() {
  dlerror();
  // The entry is looked up in this library alone, never in the host program.
  auto entry = reinterpret_cast<LSMainProc>(dlsym(handle_, "main"));
  if (!entry) throw HostError(LSErrFileOpen, "the plug-in " + path_ + " has no entry \"main\"");

  LoadStep m = stepOf("main");
  uint32_t version = 0;
  void* setup = nullptr;
  uintptr_t hostData[1] = {reinterpret_cast<uintptr_t>(handle_)};
  try {
    m.answer = guarded([&] { return entry(hostVersion, &version, &setup, hostData); }) == 1;
  } catch (const HostError& e) {
    noteRaise(m, e);
  }
  steps_.push_back(m);
  if (!m.answer || !setup) return false;

  LoadStep su = stepOf("set-up");
  LSSetupRec rec{};
  rec.handshakeVersion = version;
  rec.extensionID = extensionID_;
  rec.coreHFT = coreHFT();
  try {
    auto proc = reinterpret_cast<LSSetupProc>(setup);
    su.answer = guarded([&] { return proc(version, &rec); }) == 1;
  } catch (const HostError& e) {
    noteRaise(su, e);
  }
  steps_.push_back(su);
  if (!su.answer || !rec.handshake) return false;

  LoadStep hs = stepOf("handshake");
  try {
    auto proc = callbackAs<LSHandshakeProc>(rec.handshake);
    hs.answer = guarded([&] { return proc(LS_HANDSHAKE_VERSION, &handshake_); }) != 0;
  } catch (const HostError& e) {
    noteRaise(hs, e);
  }
  steps_.push_back(hs);
  if (!hs.answer) return false;
  // From here on the unload step is due, even when one of the lifecycle steps below fails.
  handshakeDone_ = true;
  const char* name = atomText(handshake_.extensionName);
  extensionName_ = name ? name : "";

  if (!callLifecycle("export tables", handshake_.exportHFTs)) return false;
  if (!callLifecycle("import, replace and register", handshake_.importReplaceAndRegister))
    return false;
  if (!callLifecycle("init", handshake_.init)) return false;
  loaded_ = true;
  return true;
}

void Plugin::unload() {
  if (!handshakeDone_ || unloaded_) return;
  // Set before the calls, so that a second unload(), such as the destructor's, does nothing.
  unloaded_ = true;
  pluginUnloading();
  callLifecycle("unload", handshake_.unload);
}

} // namespace host
