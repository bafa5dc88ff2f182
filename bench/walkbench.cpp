// One full walk of a document through the real library, as a client plug-in drives it: the
// substitute host loads vettlers.so, the client imports "PDFVantorin" by name and version,
// registers an agent for every object (type 317, classification) and steps the walk to its
// end. Prints what was visited and the time the walk took.
//
//   walkbench PLUGIN.so FILE.pdf
#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/core/table.h"
#include "host/kel/document.h"
#include "hostapi/tables.h"
#include "hostapi/vantorin.h"

#include <chrono>
#include <cstdio>

namespace {

HFT gKelHFT = nullptr;
HFT gVantorinHFT = nullptr;
HFT_Kel_LIST(HFT_CALL) HFT_Vantorin_LIST(HFT_CALL)

    uint64_t gReports = 0;

uint32_t countObject(const tagVantorinAgent*, KelObj, const tagPDFObjType*, uint32_t, tagVtrnStack*,
                     KelObj*) {
  ++gReports;
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: walkbench PLUGIN.so FILE.pdf\n");
    return 2;
  }
  try {
    host::startHost();
    host::Plugin plugin(argv[1]);
    if (!plugin.load()) {
      std::fprintf(stderr, "walkbench: the library did not load\n");
      return 1;
    }
    gKelHFT = host::registry().find(HFT_Kel_NAME)->hft();
    gVantorinHFT = host::registry().lookup(HFT_Vantorin_NAME, HFT_Vantorin_VERSION);
    if (!gVantorinHFT) {
      std::fprintf(stderr, "walkbench: no \"%s\" table\n", HFT_Vantorin_NAME);
      return 1;
    }
    KelDoc doc = host::kel::kelDocOf(host::kel::openDocument(argv[2]));

    static const tagPDFObjType any[] = {317};
    tagVantorinAgent agent{};
    agent.size = sizeof agent;
    agent.types = any;
    agent.typeCount = 1;
    agent.ObjFound = countObject;

    uint32_t direct = 0, indirect = 0, unique = 0;
    auto began = std::chrono::steady_clock::now();
    host::guarded([&] {
      tagVantorin* t = Vantorin_VantorinCreate(nullptr);
      Vantorin_VantorinRegisterAgent(t, &agent, VantorinClassify);
      Vantorin_VantorinSetStart(t, Kel_Catalog(doc), 23);
      while (!Vantorin_VantorinNextObj(t)) {
      }
      direct = Vantorin_VantorinGetNumDirectVisited(t);
      indirect = Vantorin_VantorinGetNumIndirectVisited(t);
      unique = Vantorin_VantorinGetNumUniqueIndirectsVisited(t);
      Vantorin_VantorinDestroy(t);
    });
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("walk: %llu objects reported (%u indirect visits, %u distinct, %u direct) in "
                "%.3f s\n",
                static_cast<unsigned long long>(gReports), indirect, unique, direct, seconds);
    plugin.unload();
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "walkbench: %s\n", host::describeError(e.code()).c_str());
    return 1;
  }
  host::stopHost();
  return 0;
}
