// Writes the test fixtures: small PDF files, each showing one thing, and sample.pdf, a
// realistic document for the tools. Output is deterministic (fixed identifiers and a fixed
// source of "random" bytes), so the committed files can be checked against a fresh run.
//
//   mkfixtures OUTPUT_FOLDER
#include "fixtures.h"

#include <qpdf/RandomDataProvider.hh>

#include <iostream>

namespace {

class FixedRandom : public RandomDataProvider {
public:
  void provideRandomData(unsigned char* data, size_t len) override {
    for (size_t i = 0; i < len; ++i)
      data[i] = static_cast<unsigned char>((state_ = state_ * 1103515245u + 12345u) >> 16);
  }

private:
  unsigned state_ = 20240601u;
};

// Each group writes its own files; a new group of fixtures adds itself here.
void (*const kGroups[])() = {
    &fixtures::generalFixtures,  &fixtures::spaceAuditFixtures, &fixtures::reduceFixtures,
    &fixtures::detectFixtures,   &fixtures::structureFixtures,  &fixtures::contentFixtures,
    &fixtures::acccheckFixtures, &fixtures::fontFixtures,       &fixtures::pageFixtures,
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mkfixtures OUTPUT_FOLDER\n";
    return 2;
  }
  fixtures::gOut = argv[1];
  static FixedRandom random;
  QUtil::setRandomDataProvider(&random);
  try {
    for (auto group : kGroups)
      group();
  } catch (const std::exception& e) {
    std::cerr << "mkfixtures: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
