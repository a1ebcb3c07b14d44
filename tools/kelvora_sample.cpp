// kelvora-sample: writes a synthetic half-degree climatology in the layout kelvora reads.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sample.h"

namespace {

constexpr char USAGE[] =
    "usage: kelvora-sample [-w] [-p] [-f classic|64bit|netcdf4|deflate] file.nc\n"
    "  -w  weekly climatology (dimension \"week\", 52 steps) instead of monthly (\"month\", 12)\n"
    "  -p  place-naming values (t*360 + row)*720 + column instead of a sea-surface temperature\n"
    "  -f  file format (default: classic)\n";

}  // namespace

int main(int argc, char* argv[]) {
  kelvora::SampleOptions sample;
  for (int option; (option = getopt(argc, argv, "+wpf:h")) != -1;) {
    switch (option) {
      case 'w':
        sample.weekly = true;
        break;
      case 'p':
        sample.place_values = true;
        break;
      case 'f':
        if (!std::strcmp(optarg, "classic")) {
          sample.cmode = NC_CLOBBER;
        } else if (!std::strcmp(optarg, "64bit")) {
          sample.cmode = NC_64BIT_OFFSET;
        } else if (!std::strcmp(optarg, "netcdf4")) {
          sample.cmode = NC_NETCDF4;
        } else if (!std::strcmp(optarg, "deflate")) {
          sample.cmode = NC_NETCDF4;
          sample.deflate_level = 4;
        } else {
          std::fprintf(stderr, "kelvora-sample: unknown format: %s\n", optarg);
          return 1;
        }
        break;
      default:
        std::fputs(USAGE, stderr);
        return 1;
    }
  }
  if (argc - optind != 1) {
    std::fputs(USAGE, stderr);
    return 1;
  }
  const std::string path = argv[optind];
  const std::string error = kelvora::write_sample(sample, path);
  if (!error.empty()) {
    std::fprintf(stderr, "kelvora-sample: %s: %s\n", path.c_str(), error.c_str());
    return 3;
  }
  return 0;
}
