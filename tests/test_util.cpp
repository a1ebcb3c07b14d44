#include "test_util.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

#include "cli/data_set_builder.h"
#include "cli/fault_text.h"
#include "input/decode.h"
#include "input/netcdf_reader.h"
#include "output/data_files_writer.h"
#include "output/descriptor.h"

namespace kelvora::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const RunOptions& options) {
  TempDir capture;
  const std::string out_path =
      options.standard_output.empty() ? capture / "out" : options.standard_output;
  const std::string err_path = capture / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& entry : options.environment) putenv(strdup(entry.c_str()));
    if (options.ignore_file_size_signal) signal(SIGXFSZ, SIG_IGN);
    if (options.file_size_limit >= 0) {
      const rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                            static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.open_files_limit >= 0) {
      const rlimit limit = {static_cast<rlim_t>(options.open_files_limit),
                            static_cast<rlim_t>(options.open_files_limit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (options.standard_output.empty()) result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

RunResult run_kelvora(const std::vector<std::string>& args, const std::string& dir,
                      const RunOptions& options) {
  return run(KELVORA_BINARY, args, dir, options);
}

namespace {

::testing::AssertionResult refusal(int status, const std::string& text, int expected_status,
                                   const std::string& line) {
  if (status == expected_status && text == line) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "status " << status << " and " << ::testing::PrintToString(text)
         << "\ninstead of status " << expected_status << " and " << ::testing::PrintToString(line);
}

}  // namespace

::testing::AssertionResult refused(const std::function<void()>& attempt, int status,
                                   const std::string& line) {
  try {
    attempt();
  } catch (const Failure& failure) {
    const Failure f = worded(failure);
    return refusal(f.status, f.text, status, line);
  }
  return ::testing::AssertionFailure()
         << "accepted, instead of status " << status << " and " << ::testing::PrintToString(line);
}

::testing::AssertionResult refused(const RunResult& run, int status, const std::string& line) {
  return refusal(run.status, run.err, status, line);
}

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<float> read_floats(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

void make_sample(const SampleOptions& sample, const std::string& path) {
  const std::string error = write_sample(sample, path);
  ASSERT_EQ(error, "") << path;
}

void make_two_field_sample(const SampleOptions& first, const SampleOptions& second,
                           const std::string& path) {
  make_sample(first, path);
  int ncid = 0, var = 0, dims[3];
  ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(ncid, first.variable.c_str(), &var), NC_NOERR);
  ASSERT_EQ(nc_inq_vardimid(ncid, var, dims), NC_NOERR);
  ASSERT_EQ(nc_redef(ncid), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, second.variable.c_str(), NC_FLOAT, 3, dims, &var), NC_NOERR);
  ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
  const int times = first.times > 0 ? first.times : first.weekly ? 52 : 12;
  std::vector<float> values;
  for (int t = 0; t < times; ++t) {
    for (int r = 0; r < first.rows; ++r) {
      for (int c = 0; c < first.columns; ++c)
        values.push_back(static_cast<float>(sample_value(second, t, r, c)));
    }
  }
  ASSERT_EQ(nc_put_var_float(ncid, var, values.data()), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

void make_cdl(const std::string& cdl, const std::string& path) {
  TempDir text;
  write_text(text / "fixture.cdl", cdl);
  const RunResult r = run(KELVORA_NCGEN, {"-b", "-o", path, text / "fixture.cdl"}, text.path());
  ASSERT_EQ(r.status, 0) << "ncgen -b " << path << ": " << r.err << "\n" << cdl.substr(0, 2000);
}

const char* cdl_type(nc_type type) {
  // By the types' numbers, from NC_BYTE (1) to NC_STRING (12).
  static const char* const names[] = {"",      "byte",   "char",  "short",  "int",
                                      "float", "double", "ubyte", "ushort", "uint",
                                      "int64", "uint64", "string"};
  if (type >= NC_BYTE && type <= NC_STRING) return names[type];
  ADD_FAILURE() << "no CDL name for the type " << type;
  return "";
}

std::string fill_in(const std::string& text, const std::map<std::string, std::string>& values) {
  std::string filled;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t hole = text.find('$', at);
    filled += text.substr(at, hole - at);
    if (hole == std::string::npos) break;
    std::size_t end = hole + 1;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
      ++end;
    const std::string name = text.substr(hole + 1, end - hole - 1);
    const auto value = values.find(name);
    if (value == values.end()) {
      ADD_FAILURE() << "no value for the hole $" << name;
    } else {
      filled += value->second;
    }
    at = end;
  }
  return filled;
}

std::string cdl_values(const std::vector<double>& values) {
  std::string list;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double v = values[k];
    if (k > 0) list += k % 10 == 0 ? ",\n    " : ", ";
    if (std::isnan(v)) {
      list += "NaN";
    } else if (std::isinf(v)) {
      list += v < 0 ? "-Infinity" : "Infinity";
    } else {
      char text[32];
      const auto end = std::to_chars(text, text + sizeof text, v).ptr;
      list.append(text, end);
      // A number without a point or an exponent is read as an integer, which loses the sign of -0.
      if (std::string_view(text, end - text).find_first_of(".e") == std::string_view::npos)
        list += ".0";
    }
  }
  return list;
}

SampleOptions place_sample(bool weekly) {
  SampleOptions sample;
  sample.weekly = weekly;
  sample.place_values = true;
  return sample;
}

std::string join(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "]";
  return text;
}

const std::vector<FileLayout>& file_layouts() {
  static const std::vector<FileLayout> layouts = {
      {"classic", NC_CLOBBER, 0, NC_FLOAT},
      {"64-bit offset", NC_64BIT_OFFSET, 0, NC_FLOAT},
      {"64-bit data", NC_64BIT_DATA, 0, NC_FLOAT},
      {"netCDF-4", NC_NETCDF4, 0, NC_FLOAT},
      {"netCDF-4 classic model", NC_NETCDF4 | NC_CLASSIC_MODEL, 0, NC_FLOAT},
      {"netCDF-4 deflated", NC_NETCDF4, 2, NC_FLOAT},
      {"classic double", NC_CLOBBER, 0, NC_DOUBLE},
      {"netCDF-4 deflated int", NC_NETCDF4, 1, NC_INT},
      {"netCDF-4 one chunk per field", NC_NETCDF4, 0, NC_FLOAT, {1, 360, 720}},
      {"netCDF-4 deflated small chunks", NC_NETCDF4, 1, NC_FLOAT, {1, 90, 180}, false},
      // Chunks of 5 time steps: a file of 7 or 12 ends in a short one.
      {"netCDF-4 deflated chunks across times", NC_NETCDF4, 1, NC_FLOAT, {5, 90, 180}, false},
      {"netCDF-4 whole-row chunks across times", NC_NETCDF4, 5, NC_FLOAT, {7, 120, 720}},
      {"classic, time unlimited", NC_CLOBBER, 0, NC_FLOAT, {0, 0, 0}, false, true},
      {"netCDF-4, time unlimited", NC_NETCDF4, 1, NC_FLOAT, {0, 0, 0}, false, true},
  };
  return layouts;
}

SampleOptions in_layout(SampleOptions sample, const FileLayout& layout) {
  sample.cmode = layout.cmode, sample.deflate_level = layout.deflate, sample.type = layout.type;
  std::copy(layout.chunks.begin(), layout.chunks.end(), sample.chunks);
  sample.shuffle = layout.shuffle, sample.unlimited_time = layout.unlimited_time;
  return sample;
}

Expected expected_selection(const std::function<void(Expected&)>& change) {
  Expected s;
  change(s);
  return s;
}

std::vector<float> expected_values(const std::vector<SampleOptions>& inputs, const Expected& s) {
  std::vector<float> values;
  for (int t = s.first; t <= s.last; ++t) {
    for (const SampleOptions& sample : inputs) {
      for (int j = s.j1; j <= s.j2; j += s.jdel) {
        for (int i = s.i1; i <= s.i2; i += s.idel) {
          const int column = s.turn ? (i - 1 + 360) % 720 : i - 1;
          values.push_back(sample_missing(sample, t - 1, j - 1, column)
                               ? MISSING_VALUE
                               : static_cast<float>(sample_value(sample, t - 1, j - 1, column)));
        }
      }
    }
  }
  return values;
}

bool require_tool(const std::string& tool) {
  const RunResult found = run("sh", {"-c", "command -v " + tool}, ".");
  if (found.status == 0) return true;
  const char* ci = std::getenv("CI");
  if (ci && std::string(ci) == "true") {
    ADD_FAILURE() << tool << " is not installed, and CI needs every reader";
  }
  return false;
}

kelvora::Selection selection_as_set(const RunSettings& s, int levels) {
  kelvora::Selection selection;
  selection.columns = {s.i1, s.i2, s.idel};
  selection.rows = {s.j1, s.j2, s.jdel};
  selection.turned = s.swap;
  selection.time_kind = s.dated ? TimeKind::steps : s.weekly ? TimeKind::weeks : TimeKind::months;
  selection.times = s.dated ? Window{s.t1, s.t2, s.tdel}
                    : s.weekly ? Window{s.w1, s.w2, 1}
                               : Window{s.m1, s.m2, 1};
  if (levels > 0) selection.levels = s.levels_given ? Window{s.z1, s.z2, s.zdel} : Window{1, levels, 1};
  return selection;
}

DataSet data_set_of(const RunSettings& s, const InputFileTable& inputs,
                    const RectilinearGrid& grid, const InputAxes& given) {
  const kelvora::Selection selection = selection_as_set(s, given.levels.count());
  InputAxes axes = given;
  // Each entry a variable of its own, as the inputs of a run that makes no series.
  axes.levelled.resize(inputs.entries.size());
  axes.standard_names.resize(inputs.entries.size());
  axes.steps.assign(inputs.entries.size(), selection.times);
  axes.series.clear();
  axes.storage.assign(inputs.entries.size(), {});
  NetcdfReader reader;
  for (std::size_t k = 0; k < inputs.entries.size(); ++k) {
    axes.series.push_back({{static_cast<int>(k)}, {0}, {}});
    if (!file_exists(inputs.entries[k].path)) continue;
    ReadRequest request;
    request.variable = inputs.entries[k].variable;
    request.time_dimension = time_reading_given(s).dimension_read();
    request.last_time = selection.times.end();
    const InputField field = reader.check(inputs.entries[k].path, request);
    axes.storage[k] = {field.stored.layout, field.stored.levels, field.identity, field.members};
  }
  std::vector<MemberSeries> variables;
  std::vector<std::vector<std::string>> labels;
  for (std::size_t k = 0; k < inputs.entries.size(); ++k) {
    variables.push_back({{static_cast<int>(k)}, false});
    labels.push_back(axes.storage[k].members);
  }
  const Ensemble ensemble = ensemble_of(inputs, axes.series, variables, labels);
  return build_data_set(s, {inputs, time_reading_given(s), grid, selection, axes, ensemble, {}});
}

DescriptorLines descriptor_lines_of(const DataSet& set) {
  OutputFile unused("/dev/null");
  PlainWriter writer(unused);
  writer.begin(set);
  return writer.descriptor_lines();
}

std::string descriptor_of(const DataSet& set) {
  return descriptor_text(set, descriptor_lines_of(set));
}

const char* small_series_cdl() {
  return R"(netcdf series {
dimensions:
  time = $steps ;
  lat = 3 ;
  lon = 4 ;
variables:
  double time(time) ;
    time:units = "$units" ;$time_attributes
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  float $variable(time, lat, lon) ;
data:
  time = $times ;
  lat = -10, 0, 10 ;
  lon = 0, 90, 180, 270 ;
  $variable = $values ;
}
)";
}

void make_small_series(const std::string& path, const std::string& variable,
                       const std::vector<double>& days, const std::vector<double>& values) {
  make_cdl(fill_in(small_series_cdl(), {{"steps", std::to_string(days.size())},
                                        {"variable", variable},
                                        {"units", "days since 2000-01-01"},
                                        {"time_attributes", ""},
                                        {"times", cdl_values(days)},
                                        {"values", cdl_values(values)}}),
           path);
}

std::vector<double> evenly(double first, double step, int n) {
  std::vector<double> values;
  for (int k = 0; k < n; ++k) values.push_back(first + step * k);
  return values;
}

std::string line_of(const std::string& text, const std::string& key) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.rfind(key, 0) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

std::string without_worker_line(const std::string& out) {
  static const std::regex line(
      "     Worker processes: ([0-9]+) \\(([0-9]+) cores(; [0-9]+ MiB of memory available)?, [0-9]+ "
      "MiB each\\)\n");
  std::smatch m;
  if (!std::regex_search(out, m, line)) {
    ADD_FAILURE() << "no line of the worker count in:\n" << out;
    return out;
  }
  EXPECT_LE(std::stoi(m[1]), std::stoi(m[2])) << m[0];
  EXPECT_GE(std::stoi(m[1]), 1) << m[0];
  return m.prefix().str() + m.suffix().str();
}

std::vector<std::vector<std::string>> printed_grids(const std::string& out) {
  std::vector<std::vector<std::string>> grids;
  for (auto at = out.find("Printing Grid -- "); at != std::string::npos;
       at = out.find("Printing Grid -- ", at + 1)) {
    const std::size_t count = std::stoul(out.substr(at + 17));
    std::istringstream in(out.substr(out.find('\n', at) + 1));
    grids.emplace_back(count);
    for (std::string& value : grids.back()) in >> value;
  }
  return grids;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  ASSERT_TRUE(file.good()) << path;
}

void make_from_cdl(const std::string& cdl, const std::string& path) {
  const std::string text = path + ".cdl";
  write_text(text, cdl);
  const RunResult made = run("ncgen", {"-b", "-o", path, text}, ".");
  ASSERT_EQ(made.status, 0) << made.err << cdl;
  std::filesystem::remove(text);
}

}  // namespace kelvora::testing

namespace kelvora {
namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string shown(const Window& w) {
  return std::to_string(w.first) + "," + std::to_string(w.last) + "," + std::to_string(w.stride);
}

std::string shown(const std::optional<DegreeRange>& d) {
  if (!d) return "none";
  std::ostringstream text;
  text << d->first << "," << d->last << "," << d->step;
  return text.str();
}

std::string shown(const std::vector<std::string>& names) {
  std::string text = "{";
  for (const std::string& name : names) text += (text.size() > 1 ? ", " : "") + quoted(name);
  return text + "}";
}

const char* shown(TimeKind kind) {
  return kind == TimeKind::months ? "months" : kind == TimeKind::weeks ? "weeks" : "steps";
}

}  // namespace

void PrintTo(const RunSettings& s, std::ostream* out) {
  *out << std::boolalpha << "{verbose " << s.verbose << ", debug " << s.debug << ", swap " << s.swap
       << ", ascii " << s.ascii << ", weekly " << s.weekly << ", dated " << s.dated
       << ", times_given " << s.times_given << ", raw " << s.raw << ", m1,m2 " << s.m1 << ","
       << s.m2 << ", w1,w2 " << s.w1 << "," << s.w2 << ", t1,t2,tdel " << s.t1 << "," << s.t2 << ","
       << s.tdel << ", z1,z2,zdel " << s.z1 << "," << s.z2 << "," << s.zdel << ", levels_given "
       << s.levels_given << ", i1,i2,idel " << s.i1 << "," << s.i2 << "," << s.idel
       << ", j1,j2,jdel " << s.j1 << "," << s.j2 << "," << s.jdel << ", zonal_given "
       << s.zonal_given << ", meridional_given " << s.meridional_given << ", longitudes "
       << shown(s.longitudes) << ", latitudes " << shown(s.latitudes) << ", swap_by_degrees "
       << s.swap_by_degrees << ", directory " << quoted(s.directory) << ", data_file "
       << quoted(s.data_file) << ", descriptor_file " << quoted(s.descriptor_file) << ", variables "
       << shown(s.variables) << ", grads_names " << shown(s.grads_names) << ", time_name "
       << quoted(s.time_name) << ", vectors " << shown(s.vectors) << "}";
}

void PrintTo(const Selection& s, std::ostream* out) {
  *out << std::boolalpha << "{columns " << shown(s.columns) << ", rows " << shown(s.rows)
       << ", turned " << s.turned << ", time_kind " << shown(s.time_kind) << ", times "
       << shown(s.times) << ", levels " << (s.levels ? shown(*s.levels) : "none") << "}";
}

}  // namespace kelvora
