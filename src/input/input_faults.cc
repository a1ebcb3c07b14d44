// Every fault found on opening one input, gathered.
#include "input/input_faults.h"

#include <utility>

namespace kelvora {

InputFaults::InputFaults(std::string path) : path_(std::move(path)) {}

void InputFaults::add(Fault fault) { faults_.push_back(std::move(fault)); }

void InputFaults::add(const Failure& failure) {
  if (!failure.faults.empty()) {
    for (const Fault& fault : failure.faults) add(fault);
    return;
  }
  std::string line = failure.text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  const std::string named = ": " + path_ + ": ";
  const std::size_t at = line.find(named);
  if (at == std::string::npos) {
    add(Fault{"", line, {}, false});
  } else {
    add(Fault{line.substr(0, at), line.substr(at + named.size()), {}, false});
  }
}

bool InputFaults::regrids() const {
  for (const Fault& fault : faults_) {
    if (fault.joins && fault.advice.kind == Advice::Kind::regrid) return true;
  }
  return false;
}

void InputFaults::raise_if_any() const {
  if (!faults_.empty()) throw Failure::input_faults(path_, faults_);
}

}  // namespace kelvora
