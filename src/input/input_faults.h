// Every fault found on opening one input, gathered so that they are reported together.
#pragma once

#include <string>
#include <vector>

#include "model/failure.h"
#include "model/fault.h"

namespace kelvora {

class InputFaults {
 public:
  explicit InputFaults(std::string path);

  void add(Fault fault);
  // The fault a Failure of this input describes, its line "<call>: <path>: <reason>" split.
  void add(const Failure& failure);
  bool empty() const { return faults_.empty(); }
  // True when a fault is mended by putting the field on the grid, so that its counts of rows
  // and longitudes say nothing.
  bool regrids() const;

  // Throws, when there are faults, one Failure with status 3 that holds them all.
  void raise_if_any() const;

 private:
  std::string path_;
  std::vector<Fault> faults_;
};

}  // namespace kelvora
