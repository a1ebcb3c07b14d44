// What a run reads, once the command line (frozen as it was given) and what its inputs imply are
// resolved together: the input table, how the time is read, the first input's grid, the
// selection on it, and what every input holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/ensemble.h"
#include "cli/run_settings.h"
#include "cli/series.h"
#include "cli/time_reading.h"
#include "model/data_set.h"
#include "model/file_identity.h"
#include "model/grid.h"
#include "model/in_place.h"
#include "model/levels.h"
#include "model/placement.h"
#include "model/selection.h"

namespace kelvora {

// How an entry stores its field, as its check found: what placing its rows and levels needs, and
// the file as it was when it was opened.
struct EntryStorage {
  FileLayout layout;
  Levels levels;  // in the file's order; none for a field without levels
  std::optional<FileIdentity> identity;
  std::vector<std::string> members;  // the labels along its member dimension; none without one
  ReadStorage reads = {};            // its chunks and what its reads hold
};

// What the inputs hold beyond the grid, which the data set follows.
struct InputAxes {
  std::optional<TimeLine> dates;  // the data set's time axis of a run by time steps
  Levels levels;                  // of the 4-D inputs, bottom up; none without any
  std::vector<bool> levelled;     // for each entry: a field with levels
  std::vector<std::string> standard_names;  // for each entry: its variable's, or empty
  // The entries as GrADS variables, each a series of one entry or of several in date order, and
  // the entry's own steps that the selection takes, where it takes any.
  std::vector<Series> series;
  std::vector<std::optional<Window>> steps;
  std::vector<EntryStorage> storage;  // for each entry
  // The first input's `title`, on one line, where it has one and is not read by "var" as the
  // half-degree climatologies are; empty otherwise.
  std::string title;
};

struct RunPlan {
  InputFileTable inputs;  // the command line's, or made of each input's own fields
  TimeReading times;
  Grid grid;  // the first input's
  Selection selection;
  InputAxes axes;
  Ensemble ensemble;  // the GrADS variables of the series, and the members of each
  // Where GrADS reads the inputs themselves (--in-place): what its descriptor must say of them.
  std::optional<InPlaceReading> in_place;
};

}  // namespace kelvora
