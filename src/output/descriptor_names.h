// Names that would break the descriptor: refused before anything is read.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// Throws a Failure with status 1, one line saying which name and why (the name shown in quotes),
// when the descriptor would hold a control character (the DSET path made of -d, -o and the
// descriptor's folder, or an input's path or one of the `variables` of --var in its VARS line),
// which would end its line early, or when the DSET path holds a space, which GrADS reads as the
// end of the path. GrADS's variable names are made of letters and digits, or checked as --names
// gives them. Called before anything else names these, so that no later message can be broken by
// them.
void refuse_names_the_descriptor_cannot_hold(const std::string& data_file,
                                             const std::string& descriptor_file,
                                             const std::vector<std::string>& inputs,
                                             const std::vector<std::string>& variables);

// The same for the PDEF line's path of a native grid's supplementary file.
void refuse_points_path_the_descriptor_cannot_hold(const std::string& points_file,
                                                   const std::string& descriptor_file);

}  // namespace kelvora
