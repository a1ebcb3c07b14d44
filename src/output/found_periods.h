// The periods a folder holds of a data set of a data file a period, as their stamps say: what a
// run that adds its own periods to them joins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/periods.h"
#include "output/template_writer.h"

namespace kelvora {

struct FoundPeriod {
  std::string path;   // beside the data file's name, as a run names its periods ("out/x_2000.dat")
  NamedPeriod named;  // the span and date its name says
  std::uint64_t size = 0;  // of the data file
  // What its stamp says; nothing where the data file is no regular file (or a link to one), or
  // its stamp is none that kelvora writes, or longer than `most` bytes.
  std::optional<PeriodStamp> stamp;
};

// Every data file beside the name `data_file` that is named as a period of it
// ("out/x_198701.dat" beside "out/x.dat"), in the order of their names, with its stamp, read up
// to `most` bytes. None where the folder cannot be read.
std::vector<FoundPeriod> found_periods(const std::string& data_file, std::size_t most);

}  // namespace kelvora
