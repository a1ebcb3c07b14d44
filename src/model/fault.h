// A fault of an input and what would mend it, as values: the unit that finds it says what is
// wrong; the command line words the mend into its options and into the commands that rewrite the
// file.
#pragma once

#include <string>
#include <vector>

#include "model/selection.h"

namespace kelvora {

// What would mend a fault.
struct Advice {
  enum class Kind {
    none,
    choose_variable,     // read one of `names` instead of `name`, or rename the first to it
    name_time,           // read dimension `name` as the time, or rename it to `wanted`
    add_time,            // give `variable` a time dimension `name` of one step
    other_mode,          // read the file by `time_kind` (months or weeks), which it holds
    read_dates,          // read the time steps of one of `parts` by their own dates
    choose_group,        // read one of `names`, each a list of variables, instead of them all
    attach_coordinates,  // give the field the latitudes and longitudes of `wanted` (CDO's
                         // grid name), or units to its coordinate variables `names`
    raw,                 // read the values exactly as stored
    regrid,              // put `variable` on `target`'s grid (empty: kelvora's) with CDO's `remap`
    reorder,             // put the dimensions in the order of `names`
    pick_value,          // keep one value of dimension `name`, or read the fields `names` instead
    climatology_months,  // make `variable`'s monthly series the months of a climatology
  };
  Kind kind = Kind::none;
  std::vector<std::string> names;
  std::string name;
  std::string wanted;
  std::string variable;
  TimeKind time_kind = TimeKind::months;
  std::vector<Window> parts;  // of time steps, from 1
  std::string remap, target;
  // How the advice is led in: for add_time, who has no time ("it", or the variable quoted); for
  // regrid, what the command does ("put it on that grid"); for read_dates, what is read ("its
  // dates", "an evenly spaced part of them").
  std::string lead;
  bool operator==(const Advice&) const = default;

  static Advice choose_variable(std::vector<std::string> candidates, std::string asked);
  static Advice name_time(std::string dimension, std::string wanted);
  static Advice add_time(std::string dimension, std::string variable, std::string lead,
                         TimeKind kind);
  static Advice other_mode(TimeKind kind);
  static Advice read_dates(std::vector<Window> parts, std::string lead = "its dates");
  static Advice choose_group(std::vector<std::string> groups);
  static Advice attach_coordinates(std::string grid, std::vector<std::string> coordinates);
  static Advice raw();
  static Advice regrid(std::string remap, std::string variable, std::string target,
                       std::string lead);
  static Advice reorder(std::vector<std::string> order);
  static Advice pick_value(std::string dimension, std::vector<std::string> others);
  static Advice climatology_months(std::string variable);
};

struct Fault {
  std::string call;    // the step that found it: "nc_inq_varid", "kelvora", ...
  std::string reason;  // what is wrong, and what the file has
  Advice advice;
  // True where the advice can join those of the file's other faults in one recipe.
  bool joins = false;
  bool operator==(const Fault&) const = default;
};

}  // namespace kelvora
