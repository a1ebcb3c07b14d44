// Every fault found on opening one input, reported together: one line when it is the only one,
// else a line per fault under one that names the file, with the recipe that mends them all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/failure.h"

namespace kelvora {

// What mends a fault, as far as a recipe for all the faults of a file needs it.
struct Mend {
  std::string variable;  // read this variable instead, with --var
  std::string time;      // read this time dimension instead, with --time
  std::string remap;     // put the field on the grid with this CDO operator ("remapbil", ...)
};

struct Fault {
  std::string call;          // the step that found it: "nc_inq_varid", "kelvora", ...
  std::string reason;        // what is wrong, and what the file has
  std::string advice;        // what mends this fault alone, from "; " on; may be empty
  std::optional<Mend> mend;  // unset where no recipe can mend it along with others
};

class InputFaults {
 public:
  // `variable` is the data variable the run asks for.
  InputFaults(std::string path, std::string variable);

  void add(Fault fault);
  // The fault a Failure of this input describes, its line "<call>: <path>: <reason>" split.
  void add(const Failure& failure);
  bool empty() const { return faults_.empty(); }
  // True when a fault is mended by putting the field on the grid, so that its counts of rows
  // and longitudes say nothing.
  bool regrids() const;

  // Throws, when there are faults, one Failure with status 3: a single fault as the line
  // "<call>: <path>: <reason><advice>", several as "kelvora: <path>: N faults:" and a line for
  // each, followed by the recipe that mends them all where every one has a mend (or each with its
  // own advice where not).
  void raise_if_any() const;

 private:
  std::string all_mended() const;

  std::string path_;
  std::string variable_;
  std::vector<Fault> faults_;
};

}  // namespace kelvora
