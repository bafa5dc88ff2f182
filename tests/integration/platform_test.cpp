// The real library's platform needs: the host tells it which file it was loaded from, and the
// resource-access library it links comes with it.
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/core/table.h"
#include "hostapi/resaccess.h"
#include "hostapi/tables.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glib.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

TEST(PlatformIntegration, HostNamesTheLibrarysFileAndItsResourceLibraryIsLoaded) {
  host::startHost();
  {
    host::Plugin p(VETTLERS_PLUGIN_PATH);
    ASSERT_TRUE(p.load());
    auto pluginPath = reinterpret_cast<Unix_PluginPath_proto>(
        host::registry().find("Unix")->hft()[Unix_PluginPath_sel]);
    char real[PATH_MAX];
    ASSERT_NE(::realpath(VETTLERS_PLUGIN_PATH, real), nullptr);
    const uint32_t id = p.extensionID();
    EXPECT_STREQ(host::guarded([&] { return pluginPath(id); }), real);
    EXPECT_THROW(host::guarded([&] { return pluginPath(id + 1000); }), host::HostError);

    // Loading the library brought the resource-access library in as a needed one.
    void* qrv = ::dlopen("libResAccess.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(qrv, nullptr);
    auto find = reinterpret_cast<decltype(&QrvFindResource)>(::dlsym(qrv, "QrvFindResource"));
    ASSERT_NE(find, nullptr);
    const uintptr_t module = reinterpret_cast<uintptr_t>(p.handle());
    EXPECT_NE(find(module, g_str_hash("Vettlers.bundle"), "BNDL", nullptr), nullptr);
    ::dlclose(qrv);
    p.unload();
  }
  host::stopHost();
}

} // namespace
