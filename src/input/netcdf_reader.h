// The netCDF reader: opens an input, checks that it holds what the run asks of it, and reads whole
// fields of several time steps, decoded, in the file's own order.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "model/field_source.h"
#include "model/grid.h"
#include "model/levels.h"
#include "model/time_axis.h"

namespace kelvora {

// What the run will ask of an input file. The reader is told it when it opens the file and checks
// there that the file can deliver all of it, so that no fault shows half-way through a data file.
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
  int last_time = 1;  // the last time number asked for, from 1
  // The months or weeks the run asks for, which a time series read by them would be read by
  // index: what the advice of such a refusal offers.
  Window asked{1, 12, 1};
  int last_row = 1;   // the northernmost row read, from 1 (south)
  bool raw = false;   // values exactly as stored
  // The run's levels, which a field with levels must have, in whatever order it stores them;
  // unset while they are learnt.
  std::optional<Levels> levels;
  // Every read takes whole chunks, which no other read meets (as the conversion's reads do): the
  // library keeps no chunk between reads, and chunks that are only deflated (or shuffled and
  // deflated) are inflated by the reader itself.
  bool reads_whole_chunks = false;
  bool operator==(const ReadRequest&) const = default;
};

// Keeps the netCDF library from reading the user's rc files (~/.ncrc, ~/.daprc, ~/.dodsrc and
// those of the current folder) and cloud credentials (~/.aws/config, ~/.aws/credentials), which a
// converter of local files has no use for. Call it before any other function of the reader.
void ignore_library_configuration();

// What the reader keeps of an open file: its ids and how it stores the field.
struct ReaderState;

// One input file, open for reading, checked against what the request asks of it. Every entry of
// the run has its own, so a file named twice is read as two variables. Every failure, at opening
// and in the reads, throws a Failure with status 3 and the line "<call>: <path>: <reason>" (or the
// lines of several faults of the file).
class NetcdfInput final : public FieldSource {
 public:
  // Opens `path` and checks that it holds what the request asks for; learns its grid and how it
  // holds it, and how its values are stored. The file stays open until the input goes.
  NetcdfInput(std::string path, ReadRequest request);
  ~NetcdfInput() override;
  NetcdfInput(const NetcdfInput&) = delete;
  NetcdfInput& operator=(const NetcdfInput&) = delete;

  const std::string& path() const { return path_; }
  const StoredField& stored() const override;
  const TimeAxis& time_axis() const;
  // True for a field with levels.
  bool levelled() const;

  // Rows between the selected ones are never read, so none of their values can fail. Values are
  // decoded (missing ones as MISSING_VALUE, packed ones unpacked) unless the request is raw.
  void read(const ReadBox& box, FieldBlock& block) override;
  void finish() override;

 private:
  std::string path_;
  std::unique_ptr<ReaderState> state_;
};

// Opens the inputs of a conversion with one request, each for its own segment's variable.
class NetcdfOpener final : public InputOpener {
 public:
  explicit NetcdfOpener(ReadRequest request) : request_(std::move(request)) {}
  std::unique_ptr<FieldSource> open(const Segment& segment) const override;

 private:
  ReadRequest request_;
};

}  // namespace kelvora
