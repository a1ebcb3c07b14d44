// The names of the GrADS variables: made from the inputs' stems, or given with --names.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// The GrADS variable name of each stem, in order: the stem with everything but letters and
// digits left out (underscores, as always), "v" in front when it would not start with a letter,
// at most 15 characters, none of GrADS's own names (lat, lon, lev), and no two alike in any case.
// A stem that is such a name with only underscores left out keeps it, the first of several alike;
// any other name takes the first free one of itself, or of itself cut short and numbered 2, 3, ...
std::vector<std::string> grads_variable_names(const std::vector<std::string>& stems);

// What names a data set's GrADS variable: the netCDF variable it reads, and the stem its old
// name is made of (its file's, or the variable of a series of files).
struct NameSource {
  std::string variable, stem;
};

// The GrADS variable name of each source, in order: the variable's own, where no source of
// another stem reads a variable of that name, made a name GrADS shows as grads_variable_names
// makes it ("2t" gives "v2t"); else, and for the variable "var" (the half-degree climatologies,
// and any file read as they are), its stem's, as they always were.
std::vector<std::string> data_set_variable_names(const std::vector<NameSource>& sources);

// Why GrADS cannot take `name` as a variable's name as it stands ("" when it can): letters and
// digits only, a letter first, at most 15 characters, not lat, lon or lev in any case.
std::string grads_name_fault(const std::string& name);

// Names alike for GrADS, which does not tell capitals apart: the first name that comes again, or
// "" when all differ.
std::string repeated_grads_name(const std::vector<std::string>& names);

}  // namespace kelvora
