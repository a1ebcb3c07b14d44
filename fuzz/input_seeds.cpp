// Writes the seed corpus of the input fuzzer into a folder: small sound files of each classic
// format and layout, and the hostile headers the reader refuses.
#include <cstdio>
#include <fstream>
#include <string>

#include "hostile_headers.h"
#include "sample.h"

using namespace kelvora;

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvora_fuzz_seeds folder\n");
    return 1;
  }
  const std::string folder = argv[1];
  int written = 0;
  const struct {
    int cmode;
    nc_type type;
    bool records;
  } sound[] = {{NC_CLOBBER, NC_FLOAT, false},   {NC_CLOBBER, NC_SHORT, true},
               {NC_64BIT_OFFSET, NC_INT, true}, {NC_64BIT_DATA, NC_SHORT, false},
               {NC_64BIT_DATA, NC_FLOAT, true}, {NC_CLOBBER, NC_DOUBLE, false}};
  for (const auto& s : sound) {
    SampleOptions sample;
    sample.place_values = true, sample.times = 2, sample.rows = 2;
    sample.cmode = s.cmode, sample.type = s.type, sample.unlimited_time = s.records;
    const std::string path = folder + "/sound-" + std::to_string(written++) + ".nc";
    if (const std::string error = write_sample(sample, path); !error.empty()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  for (const HostileHeader& h : hostile_headers()) {
    std::ofstream(folder + "/hostile-" + std::to_string(written++) + ".nc", std::ios::binary)
        << h.bytes;
  }
  return 0;
}
