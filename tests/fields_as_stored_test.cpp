// A file converted as it stores itself, with no option: its fields, its time steps and the report
// of the ranges read on its own grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::line_of;
using testing::read_file;
using testing::run;
using testing::run_kelvora;
using testing::TempDir;
using testing::without_worker_line;

// The CDL of a file on a 4 x 3 global grid: its dimensions, its variables' declarations and data,
// as ncgen reads them.
std::string cdl(const std::string& dimensions, const std::string& variables,
                const std::string& data = "") {
  // Four parts splice in text: the caller's dimensions follow lat and lon, its variables follow
  // the two coordinates and its data comes last, so each argument must be whole CDL statements
  // with their semicolons. Without data a field is still defined, which is enough for tests that
  // read only the descriptor or the report. The lat_bnds that lat names exists only where a caller
  // declares it.
  return "netcdf f {\ndimensions:\n  lat = 3 ; lon = 4 ;\n" + dimensions +
         "\nvariables:\n"
         "  double lat(lat) ; lat:units = \"degrees_north\" ; lat:bounds = \"lat_bnds\" ;\n"
         "  double lon(lon) ; lon:units = \"degrees_east\" ;\n" +
         variables + "\ndata:\n  lat = -60, 0, 60 ;\n  lon = 0, 90, 180, 270 ;\n" + data + "\n}\n";
}

// Leaves the result as f.nc in dir, so a second call there replaces the first file. It returns
// void because ASSERT_EQ needs that; a failed ncgen ends this helper alone and the calling test
// runs on.
void make_file(const TempDir& dir, const std::string& text) {
  testing::write_text(dir / "f.cdl", text);
  const auto made = run("ncgen", {"-b", "-o", "f.nc", "f.cdl"}, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
}

// Goes with TIME_VARIABLE and TIME_DATA: a file that takes the variable needs this dimension, and
// the data gives one value for each of its 3 steps.
const std::string TIME = "  time = 3 ;";
const std::string TIME_VARIABLE =
    "  double time(time) ; time:units = \"days since 1979-01-01\" ;\n";
// Days 15, 45 and 74 after 1 January 1979 are 16 January, 15 February and 16 March. The gaps are
// 30 and 29 days, yet the descriptor must give them as steps of 1mo.
const std::string TIME_DATA = "  time = 15, 45, 74 ;\n";

TEST(Defaults, EveryFieldAsStored) {
  const struct {
    const char* name;
    // In the second case sst names height, crs and area in its attributes, lat names lat_bnds, and
    // lon_bnds_of names lon_bnds. As height and area lie on (lat, lon) like a real field, their
    // shape alone does not rule them out.
    std::string file;
    std::vector<std::string> options;
    // The text after the two numbers is the input's name, followed by the variable's own name only
    // where the set holds several: "f.nc sst" beside air, but "f.nc" for sst alone.
    std::string vars;  // the descriptor from VARS to ENDVARS
    // The scalar time of 45 days gives 15feb1979 with a step of 1dy; files with no time variable
    // start at 15jan1900 in steps of 1mo.
    std::string tdef;
  } cases[] = {
      {"two fields of one grid and time axis, named after themselves",
       cdl(TIME, TIME_VARIABLE + "  float sst(time, lat, lon) ;\n  float air(time, lat, lon) ;",
           TIME_DATA),
       {},
       "VARS    2\nsst 0 0 f.nc sst\nair 0 0 f.nc air\nENDVARS\n",
       "TDEF    3 LINEAR 00:00Z16jan1979 1mo"},
      {"bounds, text, auxiliary coordinates, cell measures and grid mappings are no fields",
       cdl(TIME + "\n  nv = 2 ; nv4 = 4 ; ntb = 2 ; tstrlen = 20 ;",
           TIME_VARIABLE + "  double lat_bnds(lat, nv) ;\n  double lon_bnds(lat, lon, nv4) ;\n"
                           "  double area(lat, lon) ;\n  int crs ; crs:grid_mapping_name = "
                           "\"latitude_longitude\" ;\n"
                           "  char valid_date_time_range(time, ntb, tstrlen) ;\n"
                           "  double height(lat, lon) ;\n"
                           "  float sst(time, lat, lon) ; sst:coordinates = \"height\" ; "
                           "sst:grid_mapping = \"crs\" ; sst:cell_measures = \"area: area\" ;\n"
                           "  double lon_bnds_of(lon) ; lon_bnds_of:bounds = \"lon_bnds\" ;",
           TIME_DATA),
       {},
       "VARS    1\nsst 0 0 f.nc\nENDVARS\n",
       "TDEF    3 LINEAR 00:00Z16jan1979 1mo"},
      {"a file that holds var reads var alone, as it always did",
       cdl("  month = 12 ;", "  float var(month, lat, lon) ;\n  float sst(month, lat, lon) ;"),
       {},
       "VARS    1\nf 0 0 f.nc\nENDVARS\n",
       "TDEF    12 LINEAR 15jan1900  1mo"},
      {"a field without time, dated by its scalar time coordinate",
       cdl("",
           "  double time ; time:units = \"days since 1979-01-01\" ;\n"
           "  float sst(lat, lon) ; sst:coordinates = \"time\" ;",
           "  time = 45 ;\n"),
       {},
       "VARS    1\nsst 0 0 f.nc\nENDVARS\n",
       "TDEF    1 LINEAR 00:00Z15feb1979 1dy"},
      {"a climatology on its own dimension: its months",
       cdl("  t = 4 ;", "  float sst(t, lat, lon) ;"),
       {},
       "VARS    1\nsst 0 0 f.nc\nENDVARS\n",
       "TDEF    4 LINEAR 15jan1900  1mo"},
      {"--time naming the dimension of a series: its dates",
       cdl(TIME, TIME_VARIABLE + "  float sst(time, lat, lon) ;", TIME_DATA),
       {"--time", "time"},
       "VARS    1\nsst 0 0 f.nc\nENDVARS\n",
       "TDEF    3 LINEAR 00:00Z16jan1979 1mo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so that an oskcoads.ctl left by an earlier one cannot pass
    // for this one's.
    TempDir dir;
    make_file(dir, c.file);
    std::vector<std::string> args = c.options;
    args.push_back("f.nc");
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, 0) << join(args) << ": " << r.err;
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    // Compares from the first "VARS" to the end of the file, so ENDVARS must also be the last
    // line.
    EXPECT_EQ(descriptor.substr(descriptor.find("VARS")), c.vars) << descriptor;
    EXPECT_EQ(line_of(descriptor, "TDEF"), c.tdef) << descriptor;
  }
}

// Fields of a later input that no one data set holds: each group is listed with the --var that
// reads it, where that --var converts. (A first input makes a data set of each group.)
TEST(Defaults, FieldsOfSeveralGroupsAreListed) {
  TempDir dir;
  make_file(dir, cdl(TIME, TIME_VARIABLE + "  float sst(time, lat, lon) ;\n"
                                           "  float air(time, lat, lon) ;\n  byte lsm(lat, lon) ;",
                     TIME_DATA));
  // make_file writes f.nc each time, so this file must move away before the next call.
  std::filesystem::rename(dir / "f.nc", dir / "groups.nc");
  make_file(dir, cdl(TIME,
                     TIME_VARIABLE + "  float sst(time, lat, lon) ;\n"
                                     "  float air(time, lat, lon) ;",
                     TIME_DATA));
  // The order matters: f.nc, with its single group, comes first, which makes groups.nc the later
  // input that is refused.
  const auto r = run_kelvora({"f.nc", "groups.nc"}, dir.path());
  EXPECT_EQ(r.status, 3);
  // lsm is listed but gets no --var of its own, as f.nc holds no lsm to read.
  EXPECT_EQ(r.err,
            "kelvora: groups.nc: its fields lie on different grids or time axes: sst(time, lat, "
            "lon), air(time, lat, lon); lsm(lat, lon); convert one group at a time, with --var "
            "sst,air\n");
  EXPECT_EQ(run_kelvora({"--var", "sst,air", "f.nc", "groups.nc"}, dir.path()).status, 0);
}

// The report shows the ranges the run reads on the file's own grid, and its time steps.
TEST(Defaults, ReportShowsTheRangesOnTheFilesGrid) {
  TempDir dir;
  make_file(dir, cdl(TIME, TIME_VARIABLE + "  float sst(time, lat, lon) ;", TIME_DATA));
  // Of the latitudes -60, 0 and 60, the range -30 to 90 takes in the second and third, hence "2 3
  // 1" below; longitude and time, given no option, keep their full 1 to 4 and 1 to 3.
  const auto r = run_kelvora({"-v", "-Y", "-30,90,1", "f.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Keeps what is printed before the first " [] reading"; if that marker is absent, the whole
  // output is compared and the mismatch shows it.
  const std::string report = without_worker_line(r.out.substr(0, r.out.find(" [] reading")));
  EXPECT_EQ(report,
            "PARAMETERS:\n\n"
            "  OSK/COADS directory: \n"
            "      GrADS data file: oskcoads.dat\n"
            "   GrADS control file: oskcoads.ctl\n"
            "      Range of months: 1 12\n"
            "       Range of weeks: 0 0\n"
            "          Zonal range: 1 4 1\n"
            "     Meridional range: 2 3 1\n"
            "         VERBOSE mode: 1 \n"
            "           DEBUG mode: 0 \n"
            "            SWAP mode: 0 \n"
            "          WEEKLY mode: 0 \n"
            "         MONTHLY mode: 0 \n"
            "  Range of time steps: 1 3 1\n"
            "        NetCDF File 1: f.nc\n\n");
}

}  // namespace
}  // namespace kelvora
