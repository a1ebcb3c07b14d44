// Which writer a data set's layout takes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/data_set.h"
#include "output/data_set_writer.h"
#include "output/output_file.h"

namespace kelvora {

// The writer of the data set's layout: one data file, written into `data`, or a data file a
// period, a member, or a member and period, each named after its period and member, beside
// `data`, or none where GrADS reads the inputs. Refuses with status 1 data files of such names
// where `data` is a pipe or a device, or any of whose files would overwrite one of `inputs`.
std::unique_ptr<DataSetWriter> make_data_set_writer(const DataSet& data_set, OutputFile& data,
                                                    const std::vector<std::string>& inputs);

}  // namespace kelvora
