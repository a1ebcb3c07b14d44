// Outputs that must not be written: one that is an input, or two outputs that are one file.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// Throws a Failure with status 1 when the data file or the descriptor is one of the input files,
// however its path is written, or when the two outputs name one file (two names of one device or
// pipe are no conflict). Nothing is opened.
void refuse_clobbering(const std::string& data_file, const std::string& descriptor_file,
                       const std::vector<std::string>& inputs);

// The same for the supplementary file of a PDEF, once a native grid asks for one: refused where
// it is an input, the data file or the descriptor.
void refuse_clobbering_points(const std::string& points_file, const std::string& data_file,
                              const std::string& descriptor_file,
                              const std::vector<std::string>& inputs);

}  // namespace kelvora
