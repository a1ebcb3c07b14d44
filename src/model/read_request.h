// What a run asks of one input: the variable, its time dimension, and the grid, steps, rows and
// levels it reads. A reader is told it when it checks an input, and checks there that the input can
// deliver all of it, so that no fault shows half-way through a data file.
#pragma once

#include <optional>
#include <string>

#include "model/grid.h"
#include "model/levels.h"

namespace kelvora {

struct ReadRequest {
  // The run's grid, which the file's coordinates must show, and the input it was learnt from;
  // unset while the first input's grid is learnt.
  std::optional<Grid> grid;
  std::string grid_source;
  std::string variable = "var";
  std::string time_dimension = "month";
  // Whether the run named the time dimension, or took its mode's own: only then is a file of the
  // other mode told to read with the other mode.
  bool time_dimension_named = false;
  bool weekly = false;  // the run's mode, which the advice for a field without time follows
  int last_time = 1;    // the last time number asked for, from 1
  // The months or weeks the run asks for, which a time series read by them would be read by
  // index: what the advice of such a refusal offers.
  Window asked{1, 12, 1};
  int last_row = 1;  // the northernmost row read, from 1 (south)
  // The member read (from 0) of a field over the members of an ensemble; 0 for any other field.
  int member = 0;
  bool raw = false;  // values exactly as stored
  // The run's levels, which a field with levels must have, in whatever order it stores them;
  // unset while they are learnt.
  std::optional<Levels> levels;
  // Every read takes whole chunks, which no other read meets (as the conversion's reads do): the
  // reader keeps no chunk between reads, and inflates chunks that are only deflated (or shuffled
  // and deflated) itself.
  bool reads_whole_chunks = false;
  bool operator==(const ReadRequest&) const = default;
};

}  // namespace kelvora
