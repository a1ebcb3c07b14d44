// Helpers of the test suite: temporary folders, running the built programs, fixtures and the
// values a conversion should produce.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/input_checks.h"
#include "output/data_set_writer.h"
#include "cli/run_settings.h"
#include "model/data_set.h"
#include "model/selection.h"
#include "sample.h"

namespace kelvora::testing {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// What a run may change about the child's surroundings.
struct RunOptions {
  std::vector<std::string> environment;  // NAME=value entries added to the child's environment
  long file_size_limit = -1;             // RLIMIT_FSIZE in bytes, when not negative
  long open_files_limit = -1;            // RLIMIT_NOFILE, when not negative
  bool ignore_file_size_signal = false;  // SIGXFSZ ignored, so that a write past the limit fails
  std::string standard_output;           // a file (or device) for standard output; "": captured
};

// Runs `program` with `args` in directory `dir`, standard input empty.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const RunOptions& options = {});
RunResult run_kelvora(const std::vector<std::string>& args, const std::string& dir,
                      const RunOptions& options = {});

// Whether `attempt` is refused as the program refuses an option or an input: it throws a Failure
// of `status` whose text, worded as the command line words it, is exactly `line`.
::testing::AssertionResult refused(const std::function<void()>& attempt, int status,
                                   const std::string& line);
// Whether the run ended with `status`, having printed exactly `line` on standard error.
::testing::AssertionResult refused(const RunResult& run, int status, const std::string& line);

// The names in folder `dir`, hidden ones included, sorted.
std::vector<std::string> folder_names(const std::string& dir);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
std::vector<float> read_floats(const std::string& path);

// Writes a fixture or fails the test.
void make_sample(const SampleOptions& sample, const std::string& path);

// Builds the netCDF file at `path` that the CDL text `cdl` describes, with `ncgen -b` as netCDF-C's
// own tests build theirs, or fails the test. The format is classic unless the text's `_Format`
// attribute names another.
void make_cdl(const std::string& cdl, const std::string& path);

// The CDL name of a netCDF type: "float", "ubyte", "int64", ...
const char* cdl_type(nc_type type);

// `text` with each hole `$name` filled in with the value given for it, as a fixture's CDL is
// written with holes for what its cases change. A hole without a value fails the test.
std::string fill_in(const std::string& text, const std::map<std::string, std::string>& values);

// `values` as a CDL list ("0.25, -0.0, NaN, -Infinity"), each of which ncgen reads as exactly that
// double (and converts to a variable's type as the library's nc_put_var_double does).
std::string cdl_values(const std::vector<double>& values);

// `first` (south to north, from 0.25 E), and beside its variable a float variable of the same
// dimensions named and valued as `second` says.
void make_two_field_sample(const SampleOptions& first, const SampleOptions& second,
                           const std::string& path);

// A file whose values name their place, monthly or weekly.
SampleOptions place_sample(bool weekly = false);

// The words of a command line, for failure messages.
std::string join(const std::vector<std::string>& args);

// The file formats and stored types that the library reads, each of which must convert exactly
// like a classic float file.
struct FileLayout {
  const char* name;
  int cmode;
  int deflate;
  nc_type type;
  std::array<std::size_t, 3> chunks = {0, 0, 0};  // time, latitude, longitude; 0: the library's
  bool shuffle = true;
  bool unlimited_time = false;
};
const std::vector<FileLayout>& file_layouts();
inline void PrintTo(const FileLayout& layout, std::ostream* out) { *out << layout.name; }

// `sample` stored in `layout`.
SampleOptions in_layout(SampleOptions sample, const FileLayout& layout);

// What a run should write: for each time t in [first, last], each sample in order, rows j1..j2 by
// jdel and columns i1..i2 by idel (after the optional turn), as the file stores them in float, or
// MISSING_VALUE at the sample's missing places.
struct Expected {
  int first = 1, last = 12;
  int i1 = 1, i2 = 720, idel = 1;
  int j1 = 1, j2 = 360, jdel = 1;
  bool turn = false;
};
std::vector<float> expected_values(const std::vector<SampleOptions>& inputs, const Expected& s);

// The default selection with `change` applied, for tables of cases.
Expected expected_selection(const std::function<void(Expected&)>& change);

// The selection of a run whose settings hold the window, turn and time steps as it reads them
// (i1.. and j1.. as indices, the mode's months or weeks, or -t's steps), with the levels z1.. of
// `levels` levels where there are any.
kelvora::Selection selection_as_set(const RunSettings& settings, int levels = 0);

// The data set of a run with `settings` (read as selection_as_set reads them) over the entries of
// `inputs` on `grid`, with the inputs' `axes`; each entry stores its field as its file says, where
// it is there, else as the half-degree samples do (from the south, from 0.25 E).
DataSet data_set_of(const RunSettings& settings, const InputFileTable& inputs,
                    const RectilinearGrid& grid = half_degree_grid(),
                    const InputAxes& axes = {});

// The lines that the writer of a plain data file gives the descriptor of `set`, and the whole
// descriptor with them.
DescriptorLines descriptor_lines_of(const DataSet& set);
std::string descriptor_of(const DataSet& set);

// The CDL of a small series: `$variable` over (time, 3 latitudes from 10 S, 4 longitudes from 0),
// for fill_in with $steps, $units, $time_attributes (CDL lines of more attributes of the time
// coordinate, or nothing), $times and $values.
const char* small_series_cdl();

// A file of `variable` over (time, 3 latitudes from 10 S, 4 longitudes from 0), its time
// coordinate `days` since 2000-01-01 and its values `values`, 12 for each step.
void make_small_series(const std::string& path, const std::string& variable,
                       const std::vector<double>& days, const std::vector<double>& values);

// n values from `first` in steps of `step`, as coordinates and time axes hold them.
std::vector<double> evenly(double first, double step, int n);

// The first line of `text` that starts with `key`, or "" when there is none.
std::string line_of(const std::string& text, const std::string& key);

// `out` without the verbose report's line of the worker count, which depends on the machine; the
// line is checked for its form (the cores, the memory available and a worker's need) and must be
// there once.
std::string without_worker_line(const std::string& out);

// The values of every grid that GrADS printed with `set gxout print`, as printed.
std::vector<std::vector<std::string>> printed_grids(const std::string& out);

// Writes `text` to the file at `path` or fails the test.
void write_text(const std::string& path, const std::string& text);

// Makes the netCDF file at `path` from CDL text with ncgen, or fails the test.
void make_from_cdl(const std::string& cdl, const std::string& path);

// True when `tool` is on PATH. Otherwise skips the test, or fails it under CI=true, where every
// reader must be installed.
bool require_tool(const std::string& tool);

}  // namespace kelvora::testing

namespace kelvora {

// Every field, so that a failed comparison of whole settings or selections shows each of them.
void PrintTo(const RunSettings& settings, std::ostream* out);
void PrintTo(const Selection& selection, std::ostream* out);

}  // namespace kelvora
