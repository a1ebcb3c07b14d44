// The command line: options and operands into RunSettings and the input table, usage and report.
#include "cli/settings.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <sstream>
#include <vector>

#include "model/failure.h"
#include "cli/geo_range.h"
#include "output/grads_names.h"
#include "cli/option_numbers.h"
#include "model/text.h"

namespace kelvora {
namespace {

// Non-permuting: parsing stops at the first operand, as the usage promises.
constexpr char OPTION_STRING[] = "+vV:gG:sS:aA:d:o:c:m:w:t:z:i:j:X:Y:";

// Long options only: each has a code outside the range of option letters.
enum LongOption {
  VAR_OPTION = 256,
  NAMES_OPTION,
  TIME_OPTION,
  VECTORS_OPTION,
  RAW_OPTION,
  BIG_ENDIAN_OPTION,
  LITTLE_ENDIAN_OPTION,
  SEQUENTIAL_OPTION,
  TEMPLATE_OPTION,
  IN_PLACE_OPTION,
  JOBS_OPTION,
  HELP_OPTION,
  VERSION_OPTION
};
constexpr option LONG_OPTIONS[] = {{"var", required_argument, nullptr, VAR_OPTION},
                                   {"names", required_argument, nullptr, NAMES_OPTION},
                                   {"time", required_argument, nullptr, TIME_OPTION},
                                   {"vectors", required_argument, nullptr, VECTORS_OPTION},
                                   {"raw", no_argument, nullptr, RAW_OPTION},
                                   {"big-endian", no_argument, nullptr, BIG_ENDIAN_OPTION},
                                   {"little-endian", no_argument, nullptr, LITTLE_ENDIAN_OPTION},
                                   {"sequential", no_argument, nullptr, SEQUENTIAL_OPTION},
                                   {"template", no_argument, nullptr, TEMPLATE_OPTION},
                                   {"in-place", no_argument, nullptr, IN_PLACE_OPTION},
                                   {"jobs", required_argument, nullptr, JOBS_OPTION},
                                   {"help", no_argument, nullptr, HELP_OPTION},
                                   {"version", no_argument, nullptr, VERSION_OPTION},
                                   {nullptr, 0, nullptr, 0}};

// What --help says of each long option, in the order of LONG_OPTIONS.
constexpr const char* LONG_OPTION_HELP[] = {
    " --var NAME,...   the data variables of every input file, a GrADS variable\n"
    "                  each (default: var where a file holds it, else every field\n"
    "                  over its latitude and longitude)\n",
    " --names NAME,... the names of the GrADS variables, one for each file and\n"
    "                  variable in order (default: made from the file names)\n",
    " --time NAME      the time dimension of every input file (default: month,\n"
    "                  or week with -w, else the field's first dimension)\n",
    " --vectors U,V    the data variables that hold a vector's components along\n"
    "                  a native grid's x and y (more pairs after them), which\n"
    "                  GrADS turns to the earth's east and north\n",
    " --raw            write the values exactly as stored, with no missing-value\n"
    "                  or packing rules\n",
    " --big-endian     write the floats most significant byte first, as Fortran\n"
    "                  codes of other machines read them (OPTIONS big_endian)\n",
    " --little-endian  write the floats least significant byte first (OPTIONS\n"
    "                  little_endian); the last of the two decides\n",
    " --sequential     write each 2-D field as a Fortran record, between 4-byte\n"
    "                  length markers (OPTIONS sequential)\n",
    " --template       write a data file for each input, named after its year,\n"
    "                  month, day or hour (OPTIONS template), and only those not\n"
    "                  already there as this run would write them\n",
    " --in-place       write no data file, but a descriptor with which GrADS\n"
    "                  reads the netCDF inputs themselves (DTYPE netcdf)\n",
    " --jobs N         read and write with at most N processes at once (default:\n"
    "                  one for each processor)\n",
    " --help           print this text and exit\n",
    " --version        print the version and exit\n",
};
static_assert(std::size(LONG_OPTION_HELP) + 1 == std::size(LONG_OPTIONS),
              "every long option has its line of help");

[[noreturn]] void refuse(const std::string& line) { throw Failure::error(line); }

// A byte order and records are those of binary floats: the text form has neither.
void check_binary_layout(const RunSettings& s) {
  if (!s.ascii || (s.byte_order == ByteOrder::native && !s.sequential)) return;
  std::string options;
  if (s.byte_order == ByteOrder::big) options = "--big-endian";
  if (s.byte_order == ByteOrder::little) options = "--little-endian";
  if (s.sequential) options += std::string(options.empty() ? "" : " and ") + "--sequential";
  refuse("kelvora: -a writes text, which has no byte order or record markers: convert without "
         "-a, or without " +
         options + "\n");
}

std::string dimension_or_variable_name(const char* option, const char* argument) {
  if (*argument == '\0') refuse(format("kelvora: %s needs a name\n", option));
  return argument;
}

// The time dimension, which no netCDF name with a control character can be; its messages name it.
std::string time_dimension_name(const char* argument) {
  const std::string name = dimension_or_variable_name("--time", argument);
  if (holds_control(name))
    refuse("kelvora: invalid name for --time: " + shown(name) + ": it holds a control character\n");
  return name;
}

// "U,V": the names between the commas, none of them empty.
std::vector<std::string> name_list(const char* option, const std::string& argument) {
  std::vector<std::string> names;
  for (std::size_t at = 0;; ++at) {
    const std::size_t comma = std::min(argument.find(',', at), argument.size());
    names.push_back(dimension_or_variable_name(option, argument.substr(at, comma - at).c_str()));
    at = comma;
    if (at == argument.size()) return names;
  }
}

// "U,V,...": the components of vectors, two by two, no name twice.
std::vector<std::string> vector_names(const char* argument) {
  const std::vector<std::string> names = name_list("--vectors", argument);
  if (names.size() % 2 != 0) {
    refuse(
        format("kelvora: --vectors takes the two components of each vector, x then y, but "
               "gives %zu names\n",
               names.size()));
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (std::find(names.begin(), names.begin() + k, names[k]) != names.begin() + k)
      refuse("kelvora: --vectors names " + shown(names[k]) + " twice\n");
  }
  return names;
}

[[noreturn]] void refuse_after(const std::string& report, std::ostream& out,
                               const std::string& line) {
  out << report << std::flush;
  refuse(line);
}

}  // namespace

void add_inputs(const std::string& operand, const std::vector<std::string>& variables,
                bool by_variable, const RunSettings& s, InputFileTable& inputs) {
  const bool several = variables.size() > 1;
  for (const std::string& variable : variables) {
    const std::string path = s.directory + operand;
    const std::string stem =
        !several ? stem_of(operand) : by_variable ? variable : stem_of(operand) + "_" + variable;
    inputs.entries.push_back({path, stem, variable, several ? path + " " + variable : path});
  }
}

void check_variable_count(std::size_t files, std::size_t entries, std::size_t variables) {
  if (variables <= MAX_INPUT_FILES) return;
  if (variables == files && entries == files)
    refuse(format("kelvora: cannot handle more than %d files\n", MAX_INPUT_FILES));
  if (variables == entries) {
    refuse(format("kelvora: cannot handle more than %d variables: %zu files of %zu variables\n",
                  MAX_INPUT_FILES, files, entries / files));
  }
  refuse(format("kelvora: cannot handle more than %d variables: the %zu files make %zu\n",
                MAX_INPUT_FILES, files, variables));
}

void check_table(const RunSettings& s, const InputFileTable& inputs) {
  // Entries of one variable may yet join into a series, a GrADS variable of several entries: names
  // for more variables than entries, or for fewer than the variables they read, can never fit.
  std::vector<std::string> read;
  for (const InputFile& entry : inputs.entries) {
    if (std::find(read.begin(), read.end(), entry.variable) == read.end())
      read.push_back(entry.variable);
  }
  if (s.grads_names.size() > inputs.entries.size() || s.grads_names.size() < read.size())
    check_name_count(s, inputs.entries.size());
  check_names(s);
}

void check_name_count(const RunSettings& s, std::size_t variables) {
  if (s.grads_names.empty() || s.grads_names.size() == variables) return;
  refuse(format("kelvora: --names gives %zu names for %zu variables\n", s.grads_names.size(),
                variables));
}

void check_names(const RunSettings& s) {
  for (const std::string& name : s.grads_names) {
    if (const std::string fault = grads_name_fault(name); !fault.empty())
      refuse("kelvora: invalid GrADS variable name " + shown(name) + ": " + fault + "\n");
  }
  if (const std::string twice = repeated_grads_name(s.grads_names); !twice.empty())
    refuse("kelvora: GrADS variable name given twice: " + shown(twice) + "\n");
}

namespace {

// `text` in double quotes, a control character, a quote or a backslash as its C escape.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += {'\\', c};
    } else if (byte < 0x20 || byte == 0x7f) {
      out += format("\\%03o", byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A whole number of processes from 1, in decimal digits alone.
int parse_jobs(const char* argument) {
  int jobs = 0;
  const char* end = argument + std::strlen(argument);
  const bool digits =
      *argument != '\0' && std::all_of(argument, end, [](char c) { return c >= '0' && c <= '9'; });
  const auto [at, error] = std::from_chars(argument, end, jobs);
  if (!digits || at != end || error != std::errc() || jobs < 1) {
    refuse("kelvora: invalid number of jobs: " + quoted(argument) +
           ": give a whole number from 1\n");
  }
  return jobs;
}

void parse_months(const char* argument, RunSettings& s) {
  const auto f = split_at_commas(argument, 2);
  const std::int32_t m1 = read_int(f[0]), m2 = read_int(f[1]);
  // A last month before the first would convert nothing under a descriptor of no times.
  if (m1 < 1 || m1 > MONTHS || m2 < 1 || m2 > MONTHS || m2 < m1) {
    refuse(format("kelvora: invalid range of months: %d %d\n", m1, m2));
  }
  s.m1 = m1;
  s.m2 = m2;
  s.weekly = s.dated = false;
  s.times_given = true;
}

void parse_weeks(const char* argument, RunSettings& s) {
  const auto f = split_at_commas(argument, 2);
  const std::int32_t w1 = read_int(f[0]), w2 = read_int(f[1]);
  s.weekly = true;
  if (w1 < 1 || w1 > WEEKS || w2 < 1 || w2 > WEEKS || w2 < w1) {
    refuse(format("kelvora: invalid range of weeks: %d %d\n", w1, w2));
  }
  s.w1 = w1;
  s.w2 = w2;
  s.dated = false;
  s.times_given = true;
}

// The upper bounds depend on the grid, and are checked once it is known (cli/resolve.h).
void parse_indices(const char* argument, const char* message, std::int32_t& first,
                   std::int32_t& last, std::int32_t& stride) {
  const auto f = split_at_commas(argument, 3);
  const std::int32_t a = read_int(f[0]), b = read_int(f[1]), del = read_int(f[2]);
  if (a < 1 || b < 1 || b < a || del < 1) refuse(format(message, a, b, del));
  first = a;
  last = b;
  stride = del;
}

void parse_zonal_indices(const char* argument, RunSettings& s) {
  parse_indices(argument, "kelvora: invalid zonal range: %d %d %d\n", s.i1, s.i2, s.idel);
  s.zonal_given = true;
  s.longitudes.reset();
}

void parse_meridional_indices(const char* argument, RunSettings& s) {
  parse_indices(argument, "kelvora: invalid meridional range: %d %d %d\n", s.j1, s.j2, s.jdel);
  s.meridional_given = true;
  s.latitudes.reset();
}

// Time steps by index; the upper bound is the file's, checked once the first input is open.
void parse_time_steps(const char* argument, RunSettings& s) {
  parse_indices(argument, "kelvora: invalid range of time steps: %d %d %d\n", s.t1, s.t2, s.tdel);
  s.dated = s.times_given = true;
  s.weekly = false;
}

// Levels by index, bottom up; the upper bound is the inputs', checked once they are open.
void parse_levels(const char* argument, RunSettings& s) {
  parse_indices(argument, "kelvora: invalid range of levels: %d %d %d\n", s.z1, s.z2, s.zdel);
  s.levels_given = true;
}

// The options whose argument is a range, each converted and validated the moment it is met.
struct RangeOption {
  int letter;
  void (*parse)(const char* argument, RunSettings& settings);
};
constexpr RangeOption RANGE_OPTIONS[] = {
    {'m', parse_months},
    {'w', parse_weeks},
    {'t', parse_time_steps},
    {'z', parse_levels},
    {'i', parse_zonal_indices},
    {'j', parse_meridional_indices},
    {'X', parse_longitudinal_range},
    {'Y', parse_latitudinal_range},
};

const RangeOption* range_option(int letter) {
  for (const RangeOption& option : RANGE_OPTIONS) {
    if (option.letter == letter) return &option;
  }
  return nullptr;
}

}  // namespace

std::string derived_descriptor_file(const std::string& data_file) {
  // Cut in the file's name, after its last "/": a dot in a folder's name is no end of the stem.
  const std::size_t name = data_file.rfind('/') + 1;  // 0 when there is no folder
  const std::size_t stem = data_file.find_first_not_of('.', name);
  if (stem == std::string::npos) return data_file + ".ctl";  // empty, or dots only: not cut
  return data_file.substr(0, data_file.find('.', stem)) + ".ctl";
}

std::string stem_of(const std::string& operand) {
  const std::string name = operand.substr(operand.rfind('/') + 1);  // the whole when no folder
  const std::size_t stem = name.find_first_not_of('.');
  if (stem == std::string::npos) return "";
  const std::size_t end = name.find('.', stem);
  return name.substr(stem, end == std::string::npos ? std::string::npos : end - stem);
}

std::string logo_text() { return "\nkelvora - ver 1.0 Sep 95\n\n"; }

std::string version_text() { return "kelvora " KELVORA_VERSION "\n"; }

// The program's first usage text, word for word and spelling for spelling: scripts and wrappers
// of the original converter compare it, so the options added since are told by
// long_options_text, which --help prints after it.
std::string usage_text() {
  static const char* const pieces[] = {
      ("PURPOSE:\n\n   Utility to convert 1/2 degree OSK/COADS files in  NetCDF format to a\n"
       "GrADS compatible IEEE file without the normal FORTRAN record descriptor\n"
       "words embedded in it, or to a plain ASCII file. Subsetting and\n"
       "coarsening of the half degree grids is also implemented.\n\n"
       "   This utility works on NetCDF files included in the CDROMS part of the \n"
       "`Thalorine'' produced by QORV.\n\n"),
      ("USAGE:\n\n kelvora [-v] [-g] [-s] [-a] [-d path] [-m m1,m2] [-w w1,w2] [-i i1,i2,idel] "
       "[-j j1,j2,jdel] [-X x1,x2,dx] [-Y y1,y2,dy] [-o fname] [-c fname] nc_file_name(s)\n\n"),
      "REQUIRED PARAMETERS:\n",
      " nc_file_name(s)  OSK/COADS NetCDF files (e.g., sst_wkc.nc)\n\n",
      "OPTIONAL PARAMETERS:\n",
      " -v               enter verbose mode\n",
      " -g               enter debug mode\n",
      " -s               enter zonal grid swap mode\n",
      " -a               output file will be ASCCI; notice that\n",
      "                  the output file in this case will no longer\n",
      "                  be GrADS compatible.\n",
      " -d path          directory of OSK/COADS files; it must\n",
      "                  end with a / in Unix and with \\ in DOS.\n",
      "                  (default: current directory)\n",
      " -m m1,m2         range of months (default: 1,12)\n",
      " -w w1,w2         range of weeks  (default: 0,0)\n",
      " -                If specified, file assumed weekly climatology.\n",
      " -i i1,i2,idel    range of zonal indices (default: 1,720,1)\n",
      " -j j1,j2,jdel    range of meridional indices (default: 1,360,1)\n",
      " -X x1,x2,dx      longitudinal range in whole degrees \n",
      " -Y y1,y2,dy      latitudinal range in whole degrees \n",
      " -o fname         output GrADS data file name (default: oskcoads.dat)\n",
      " -c fname         output GrADS control file name (default: oskcoads.ctl)\n\n",
  };
  std::string text;
  for (const char* piece : pieces) text += piece;
  return text;
}

std::string long_options_text() {
  std::string text =
      "MORE OPTIONS:\n"
      " -t t1,t2,tdel    time steps t1 to t2 in steps of tdel, dated as the file's\n"
      "                  time coordinate says (any time axis, not only a climatology;\n"
      "                  without -m, -w or -t: a climatology's months or weeks, any\n"
      "                  other time axis every step)\n"
      " -z z1,z2,zdel    levels z1 to z2 of 4-D fields in steps of zdel, counted\n"
      "                  from the bottom as GrADS counts them (default: every level)\n\n"
      "LONG OPTIONS:\n";
  for (const char* line : LONG_OPTION_HELP) text += line;
  return text + "\n";
}

std::string input_list_text(const std::vector<std::string>& paths) {
  std::string text;
  for (std::size_t k = 0; k < paths.size(); ++k)
    text += format("        NetCDF File %zu: %s\n", k + 1, paths[k].c_str());
  return text + "\n";
}

CommandLine parse_command_line(const std::vector<std::string>& words) {
  std::vector<std::string> all = {"kelvora"};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : all) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::ostringstream ignored;
  return parse_command_line(static_cast<int>(all.size()), argv.data(), ignored, ignored);
}

ReportedRanges ranges_given(const RunSettings& s) {
  return {{s.m1, s.m2, 1}, {s.w1, s.w2, 1}, {s.i1, s.i2, s.idel}, {s.j1, s.j2, s.jdel},
          s.swap,          s.weekly,        s.monthly()};
}

std::string report_text(const RunSettings& s, const ReportedRanges& r) {
  return "PARAMETERS:\n\n" + format("  OSK/COADS directory: %s\n", s.directory.c_str()) +
         format("      GrADS data file: %s\n", s.data_file.c_str()) +
         format("   GrADS control file: %s\n", s.descriptor_file.c_str()) +
         format("      Range of months: %d %d\n", r.months.first, r.months.last) +
         format("       Range of weeks: %d %d\n", r.weeks.first, r.weeks.last) +
         format("          Zonal range: %d %d %d\n", r.columns.first, r.columns.last,
                r.columns.stride) +
         format("     Meridional range: %d %d %d\n", r.rows.first, r.rows.last, r.rows.stride) +
         format("         VERBOSE mode: %d \n", int{s.verbose}) +
         format("           DEBUG mode: %d \n", int{s.debug}) +
         format("            SWAP mode: %d \n", int{r.swap}) +
         format("          WEEKLY mode: %d \n", int{r.weekly}) +
         format("         MONTHLY mode: %d \n", int{r.monthly});
}

namespace {

// The options that take no argument, each set the moment the loop meets it.
struct FlagOption {
  int code;
  void (*set)(RunSettings& settings);
};
constexpr FlagOption FLAG_OPTIONS[] = {
    {'v', [](RunSettings& s) { s.verbose = true; }},
    {'g', [](RunSettings& s) { s.debug = s.verbose = true; }},
    {'s', [](RunSettings& s) { s.swap = true, s.swap_by_degrees = false; }},
    {'a', [](RunSettings& s) { s.ascii = true; }},
    {RAW_OPTION, [](RunSettings& s) { s.raw = true; }},
    {BIG_ENDIAN_OPTION, [](RunSettings& s) { s.byte_order = ByteOrder::big; }},
    {LITTLE_ENDIAN_OPTION, [](RunSettings& s) { s.byte_order = ByteOrder::little; }},
    {SEQUENTIAL_OPTION, [](RunSettings& s) { s.sequential = true; }},
    {TEMPLATE_OPTION, [](RunSettings& s) { s.template_files = true; }},
    {IN_PLACE_OPTION, [](RunSettings& s) { s.in_place = true; }},
};

const FlagOption* flag_option(int code) {
  for (const FlagOption& option : FLAG_OPTIONS) {
    if (option.code == code) return &option;
  }
  return nullptr;
}

// Applies an option with an argument, or --help and --version, to `line`; false once the option
// ends the reading of options (--help, --version).
bool apply_option(int option, CommandLine& line, bool& descriptor_file_given) {
  RunSettings& s = line.settings;
  switch (option) {
    case 'd':
      s.directory = optarg;
      break;
    case 'o':
      s.data_file = optarg;
      if (!descriptor_file_given) s.descriptor_file = derived_descriptor_file(optarg);
      break;
    case 'c':
      s.descriptor_file = optarg;
      descriptor_file_given = true;
      break;
    case VAR_OPTION:
      s.variables = name_list("--var", optarg);
      s.variables_given = true;
      break;
    case NAMES_OPTION:
      s.grads_names = name_list("--names", optarg);
      break;
    case TIME_OPTION:
      s.time_name = time_dimension_name(optarg);
      break;
    case VECTORS_OPTION:
      s.vectors = vector_names(optarg);
      break;
    case JOBS_OPTION:
      s.jobs = parse_jobs(optarg);
      break;
    case HELP_OPTION:
      line.action = CommandLine::Action::help;
      return false;
    case VERSION_OPTION:
      line.action = CommandLine::Action::version;
      return false;
    case '?':
      // getopt has named the unknown option or the missing argument on standard error; the run
      // must not go on without what the user asked for.
      throw Failure::error("");
    default:
      break;  // -V -G -S -A: their argument is taken and has no effect
  }
  return true;
}

// The option loop, in command-line order: false where an option answers and ends the run. Each
// word that is --in-place (or an abbreviation of it) is noted in `in_place_words`, by its index.
bool read_options(int argc, char* argv[], CommandLine& line, std::vector<int>& in_place_words) {
  bool descriptor_file_given = false;
  optind = 0;  // glibc: start afresh, so the parser can run more than once in one process
  opterr = 1;
  for (int option;
       (option = getopt_long(argc, argv, OPTION_STRING, LONG_OPTIONS, nullptr)) != -1;) {
    if (option == IN_PLACE_OPTION) in_place_words.push_back(optind - 1);
    if (const RangeOption* range = range_option(option)) {
      range->parse(optarg, line.settings);
    } else if (const FlagOption* flag = flag_option(option)) {
      flag->set(line.settings);
    } else if (!apply_option(option, line, descriptor_file_given)) {
      return false;
    }
  }
  return true;
}

}  // namespace

CommandLine parse_command_line(int argc, char* argv[], std::ostream& out, std::ostream& err) {
  CommandLine line;
  RunSettings& s = line.settings;
  if (argc < 2) throw Failure::error(logo_text() + usage_text());
  std::vector<int> in_place_words;
  if (!read_options(argc, argv, line, in_place_words)) return line;

  check_binary_layout(s);
  // A descriptor over the inputs in place names their files itself, by a template over a series.
  if (s.in_place) s.template_files = false;
  const std::string report = s.verbose ? report_text(s, ranges_given(s)) : "";
  if (s.verbose) err << logo_text() << std::flush;

  const int file_count = argc - optind;
  line.options.assign(argv + 1, argv + optind);
  for (int k = 1; k < optind; ++k) {
    if (std::find(in_place_words.begin(), in_place_words.end(), k) == in_place_words.end())
      line.converting_options.push_back(argv[k]);
  }
  // The files of a series make one GrADS variable, so the limit of 50 is counted once the series
  // are known (check_variable_count).
  if (file_count < 1) refuse_after(report, out, "kelvora: no files specified\n");
  for (int k = 1; k <= file_count; ++k) {
    line.operands.push_back(argv[optind + k - 1]);
    add_inputs(line.operands.back(), s.variables, false, s, line.inputs);
  }
  std::vector<std::string> paths;
  for (const std::string& operand : line.operands) paths.push_back(s.directory + operand);
  line.report = s.verbose ? report + input_list_text(paths) : "";
  // Without --var, the table is made again once each file's variables are known, and checked then.
  try {
    if (s.variables_given) check_table(s, line.inputs);
    check_names(s);
  } catch (const Failure&) {
    out << line.report.substr(0, line.report.size() - 1) << std::flush;  // the list, unended
    throw;
  }
  return line;
}

}  // namespace kelvora
