// The members of an ensemble that a field lies over: which dimension holds them, and their labels.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// True when dimension `dim` of the open file `ncid` holds the members of an ensemble: its
// coordinate variable, or a 1-D variable over it, has the CF standard_name "realization", or it is
// named realization, member, ens, ensemble or number (in any case).
bool is_member_dimension(int ncid, int dim);

// The label of each member along dimension `dim` of variable `varid`, in the file's order: the
// text of a variable of labels over it (one named in the field's `coordinates` attribute first,
// then its coordinate variable where that is text), else its coordinate's numbers, else its
// indices from 1.
std::vector<std::string> member_labels(int ncid, int varid, int dim);

}  // namespace kelvora
