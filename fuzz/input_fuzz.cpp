// libFuzzer target over the whole path of an input file, in-process: the header checks, the
// library's opening, the reader's layout checks and the conversion of two rows into a data file,
// as a run takes them. Input: the bytes of a classic-format file (formats 1, 2 and 5); other
// formats are passed over, since their readers (HDF5) are not this program's to harden.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "cli/data_set_builder.h"
#include "cli/fault_text.h"
#include "cli/input_checks.h"
#include "input/netcdf_reader.h"
#include "model/failure.h"
#include "output/convert.h"
#include "output/data_files_writer.h"
#include "output/output_file.h"

using namespace kelvora;

namespace {

const std::string& input_path() {
  static const std::string path = [] {
    ignore_library_configuration();
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/kelvora-fuzz-" +
           std::to_string(getpid()) + ".nc";
  }();
  return path;
}

void remove_input() { std::remove(input_path().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || std::memcmp(data, "CDF", 3) != 0) return 0;
  const std::string& path = input_path();
  static const bool removed_at_exit = std::atexit(remove_input) == 0;
  (void)removed_at_exit;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  RunSettings settings;
  settings.m1 = 1, settings.m2 = 2;
  settings.j1 = 1, settings.j2 = 2;
  InputFileTable inputs;
  inputs.entries = {{path, "f", "var", path}};
  Selection selection;
  selection.columns = {1, 720, 1}, selection.rows = {1, 2, 1}, selection.times = {1, 2, 1};
  const RectilinearGrid grid = half_degree_grid();
  try {
    NetcdfReader reader;
    RunPlan plan{inputs, time_reading_given(settings), grid, selection, {}, {}, {}};
    FirstChecks checks;
    const std::vector<Series> series = series_of_run(reader, settings, plan, {}, checks);
    plan.axes = check_inputs(reader, settings, plan, series, checks);
    std::vector<std::vector<std::string>> labels;
    for (const EntryStorage& storage : plan.axes.storage) labels.push_back(storage.members);
    plan.ensemble =
        ensemble_of(inputs, series, variables_of_series(inputs, series, reader), labels);
    if (plan.axes.levels.count() > 0)
      plan.selection.levels = Window{1, plan.axes.levels.count(), 1};
    const DataSet data_set = build_data_set(settings, plan);
    OutputFile out("/dev/null");
    std::ostringstream progress;
    const RequestOpener opener(reader, conversion_request(settings, plan));
    PlainWriter writer(out);
    writer.begin(data_set);
    convert(data_set, opener, writer, {false, 1}, progress);
    writer.finish();
  } catch (const Failure& fault) {
    const Failure failure = worded(fault);
    // Every fault of an input is status 3 and one line, or several faults a line each under one
    // that names the file.
    const std::string& text = failure.text;
    const bool one_line = text.find('\n') == text.size() - 1;
    const bool faults = text.starts_with("kelvora: " + path + ": ") &&
                        text.find(" faults:\n") == text.find('\n') - 8 && text.ends_with("\n");
    if (failure.status != STATUS_INPUT || !(one_line || faults)) __builtin_trap();
  }
  return 0;
}
