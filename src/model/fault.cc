// The advice of each kind, made with the fields it uses.
#include "model/fault.h"

#include <utility>

namespace kelvora {
namespace {

Advice of_kind(Advice::Kind kind) {
  Advice advice;
  advice.kind = kind;
  return advice;
}

}  // namespace

Advice Advice::choose_variable(std::vector<std::string> candidates, std::string asked) {
  Advice advice = of_kind(Kind::choose_variable);
  advice.names = std::move(candidates);
  advice.name = std::move(asked);
  return advice;
}

Advice Advice::name_time(std::string dimension, std::string wanted) {
  Advice advice = of_kind(Kind::name_time);
  advice.name = std::move(dimension);
  advice.wanted = std::move(wanted);
  return advice;
}

Advice Advice::add_time(std::string dimension, std::string variable, std::string lead,
                        TimeKind kind) {
  Advice advice = of_kind(Kind::add_time);
  advice.name = std::move(dimension);
  advice.variable = std::move(variable);
  advice.lead = std::move(lead);
  advice.time_kind = kind;
  return advice;
}

Advice Advice::other_mode(TimeKind kind) {
  Advice advice = of_kind(Kind::other_mode);
  advice.time_kind = kind;
  return advice;
}

Advice Advice::read_dates(std::vector<Window> parts, std::string lead) {
  Advice advice = of_kind(Kind::read_dates);
  advice.parts = std::move(parts);
  advice.lead = std::move(lead);
  return advice;
}

Advice Advice::choose_group(std::vector<std::string> groups) {
  Advice advice = of_kind(Kind::choose_group);
  advice.names = std::move(groups);
  return advice;
}

Advice Advice::attach_coordinates(std::string grid, std::vector<std::string> coordinates) {
  Advice advice = of_kind(Kind::attach_coordinates);
  advice.wanted = std::move(grid);
  advice.names = std::move(coordinates);
  return advice;
}

Advice Advice::raw() { return of_kind(Kind::raw); }

Advice Advice::regrid(std::string remap, std::string variable, std::string target,
                      std::string lead) {
  Advice advice = of_kind(Kind::regrid);
  advice.remap = std::move(remap);
  advice.variable = std::move(variable);
  advice.target = std::move(target);
  advice.lead = std::move(lead);
  return advice;
}

Advice Advice::climatology_months(std::string variable) {
  Advice advice = of_kind(Kind::climatology_months);
  advice.variable = std::move(variable);
  return advice;
}

Advice Advice::reorder(std::vector<std::string> order) {
  Advice advice = of_kind(Kind::reorder);
  advice.names = std::move(order);
  return advice;
}

Advice Advice::pick_value(std::string dimension, std::vector<std::string> others) {
  Advice advice = of_kind(Kind::pick_value);
  advice.name = std::move(dimension);
  advice.names = std::move(others);
  return advice;
}

}  // namespace kelvora
