// The real readers open what kelvora wrote: GrADS prints values by longitude, latitude and time,
// and CDO imports the whole data set; both must see exactly the input's values at those places.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::run;
using testing::run_kelvora;
using testing::TempDir;

struct Input {
  std::string file, var;  // operand and GrADS variable name
  SampleOptions sample;
};

// A box of grid points to print, in the coordinates of the data set, and the time to print.
struct Probe {
  std::string time;  // GrADS time, e.g. 15jul1900 or 12Z21mar1900
  int step;          // the input's time number (month or week) that this time is
  double lon1, lon2, lat1, lat2;
  double dlon, dlat;  // the data set's spacing
};

struct Case {
  std::string name;
  std::vector<std::string> options;
  std::vector<Input> inputs;
  std::vector<Probe> probes;
};

// Input column of a longitude of the data set, whether it runs 0..360 or -180..180.
int column_of(double lon) {
  const int k = static_cast<int>(std::lround((lon - 0.25) / 0.5));
  return ((k % 720) + 720) % 720;
}
int row_of(double lat) { return static_cast<int>(std::lround((lat + 89.75) / 0.5)); }

std::vector<double> numbers_after(const std::string& text, std::size_t at, std::size_t count) {
  std::istringstream in(text.substr(text.find('\n', at) + 1));
  std::vector<double> values(count);
  for (double& v : values) in >> v;
  return values;
}

TEST(Readers, GradsSeesTheInputValuesAtTheirPlaces) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  SampleOptions month, other, week;
  month.place_values = other.place_values = week.place_values = true;
  other.place_offset = 1000000;
  week.weekly = true;
  // One month of place values, told apart by an offset.
  auto single = [](int k) {
    SampleOptions sample;
    sample.place_values = true, sample.times = 1, sample.place_offset = 1000000.0 * k;
    return sample;
  };
  const Case cases[] = {
      {"defaults",
       {},
       {{"m.nc", "m", month}},
       {{"15jul1900", 7, 0.25, 3.25, -89.75, -88.75, 0.5, 0.5},
        {"15dec1900", 12, 357.75, 359.75, 88.75, 89.75, 0.5, 0.5}}},
      {"turned",
       {"-s"},
       {{"m.nc", "m", month}},
       {{"15jan1900", 1, -179.75, -177.75, 0.25, 1.25, 0.5, 0.5},
        {"15feb1900", 2, 178.25, 179.75, -10.25, -9.25, 0.5, 0.5},
        {"15mar1900", 3, -0.75, 0.75, 45.25, 45.25, 0.5, 0.5}}},
      {"strided window",
       {"-i", "5,700,7", "-j", "2,359,5", "-m", "3,8"},
       {{"m.nc", "m", month}},
       {{"15may1900", 5, 2.25, 16.25, -89.25, -81.75, 3.5, 2.5},
        {"15aug1900", 8, 338.25, 345.25, 85.75, 85.75, 3.5, 2.5}}},
      {"weekly window",
       {"-w", "10,20", "-s", "-i", "1,720,4", "-j", "41,320,2"},
       {{"w.nc", "w", week}},
       {{"12Z7mar1900", 10, -179.75, -171.75, -69.75, -66.75, 2, 1},
        {"12Z21mar1900", 12, 0.25, 6.25, 0.25, 2.25, 2, 1},
        {"12Z16may1900", 20, 170.25, 178.25, 69.25, 69.25, 2, 1}}},
      {"degrees",
       {"-X", "-10,10,1", "-Y", "-30,30,0.5", "-m", "4,4"},
       {{"m.nc", "m", month}},
       {{"15apr1900", 4, -9.75, -6.75, -29.75, -29.25, 1, 0.5},
        {"15apr1900", 4, 7.25, 9.25, 29.25, 29.75, 1, 0.5}}},
      // Other byte orders and Fortran records, which the descriptor declares: the same values.
      {"big-endian",
       {"--big-endian", "-m", "7,7"},
       {{"m.nc", "m", month}},
       {{"15jul1900", 7, 0.25, 3.25, -89.75, -88.75, 0.5, 0.5}}},
      {"little-endian",
       {"--little-endian", "-m", "7,7"},
       {{"m.nc", "m", month}},
       {{"15jul1900", 7, 357.75, 359.75, 88.75, 89.75, 0.5, 0.5}}},
      {"Fortran records",
       {"--sequential", "-s", "-m", "1,3"},
       {{"m.nc", "m", month}, {"o_x.nc", "ox", other}},
       {{"15feb1900", 2, 178.25, 179.75, -10.25, -9.25, 0.5, 0.5},
        {"15mar1900", 3, -0.75, 0.75, 45.25, 45.25, 0.5, 0.5}}},
      {"big-endian Fortran records of a strided window",
       {"--sequential", "--big-endian", "-i", "5,700,7", "-j", "2,359,5", "-m", "3,8"},
       {{"m.nc", "m", month}, {"o_x.nc", "ox", other}},
       {{"15may1900", 5, 2.25, 16.25, -89.25, -81.75, 3.5, 2.5},
        {"15aug1900", 8, 338.25, 345.25, 85.75, 85.75, 3.5, 2.5}}},
      {"two files",
       {"-m", "1,2"},
       {{"m.nc", "m", month}, {"o_x.nc", "ox", other}},
       {{"15feb1900", 2, 100.25, 101.25, 10.25, 10.75, 0.5, 0.5}}},
      {"names GrADS accepts",
       {"-m", "1,1"},
       {{"sub/2m_temp.nc", "v2mtemp", single(1)},
        {"lat.nc", "lat2", single(2)},
        {"a/sea_surface_temperature_mnc.nc", "seasurfacetempe", single(3)},
        {"b/sea_surface_temperature_mnc.nc", "seasurfacetemp2", single(4)},
        {"SST.nc", "sst", single(5)},
        {"c/sst.nc", "sst2", single(6)}},
       {{"15jan1900", 1, 100.25, 100.75, 10.25, 10.25, 0.5, 0.5}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = c.options;
    for (const Input& input : c.inputs) {
      std::filesystem::create_directories(std::filesystem::path(dir / input.file).parent_path());
      testing::make_sample(input.sample, dir / input.file);
      args.push_back(input.file);
    }
    ASSERT_EQ(run_kelvora(args, dir.path()).status, 0) << c.name;

    std::string script =
        "function main(args)\n'open oskcoads.ctl'\n'set gxout print'\n"
        "'set prnopts %.1f 1 1'\n";
    for (const Input& input : c.inputs) {
      for (const Probe& p : c.probes) {
        std::ostringstream s;
        s << "'set time " << p.time << "'\n'set lon " << p.lon1 << " " << p.lon2 << "'\n'set lat "
          << p.lat1 << " " << p.lat2 << "'\n'd " << input.var << "'\nsay result\n";
        script += s.str();
      }
    }
    script += "'quit'\n";
    std::FILE* f = std::fopen((dir / "probe.gs").c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const auto r = run("grads", {"-blc", "run probe.gs"}, dir.path());
    ASSERT_EQ(r.status, 0) << c.name << r.err;

    std::size_t at = 0;
    for (const Input& input : c.inputs) {
      for (const Probe& p : c.probes) {
        std::vector<double> expected;
        for (double lat = p.lat1; lat <= p.lat2 + 1e-9; lat += p.dlat) {
          for (double lon = p.lon1; lon <= p.lon2 + 1e-9; lon += p.dlon) {
            expected.push_back(static_cast<float>(
                sample_value(input.sample, p.step - 1, row_of(lat), column_of(lon))));
          }
        }
        at = r.out.find("Printing Grid -- ", at);
        ASSERT_NE(at, std::string::npos) << c.name << ": no grid printed for " << p.time << "\n"
                                         << r.out;
        const std::string header = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_NE(header.find("-- " + std::to_string(expected.size()) + " Values"),
                  std::string::npos)
            << c.name << " " << p.time << ": " << header;
        EXPECT_EQ(numbers_after(r.out, at, expected.size()), expected)
            << c.name << " " << input.var << " at " << p.time << " lon " << p.lon1 << " lat "
            << p.lat1;
        ++at;
      }
    }
  }
}

// U and V of one file, two GrADS variables: GrADS shows each its own values, under the names
// made from the file and the variable or given with --names.
TEST(Readers, GradsReadsEveryVariableOfOneFile) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  TempDir dir;
  SampleOptions u = testing::place_sample(), v = testing::place_sample();
  u.variable = "U", u.times = v.times = 2;
  v.variable = "V", v.place_offset = 4e6;
  testing::make_two_field_sample(u, v, dir / "wind.nc");
  const struct {
    std::vector<std::string> args;
    std::string u_name, v_name;
  } cases[] = {{{"--var", "U,V"}, "U", "V"},
               {{"--var", "U,V", "--names", "uwnd,vwnd"}, "uwnd", "vwnd"}};
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-m", "1,2", "wind.nc"});
    ASSERT_EQ(run_kelvora(args, dir.path()).status, 0) << testing::join(args);
    std::string script =
        "function main(args)\n'open oskcoads.ctl'\n'set gxout print'\n'set prnopts %.1f 1 1'\n"
        "'set time 15feb1900'\n'set lon 100.25 101.25'\n'set lat 10.25 10.75'\n";
    for (const std::string& name : {c.u_name, c.v_name}) script += "'d " + name + "'\nsay result\n";
    script += "'quit'\n";
    std::FILE* f = std::fopen((dir / "probe.gs").c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const auto r = run("grads", {"-blc", "run probe.gs"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t at = 0;
    for (const SampleOptions* sample : {&u, &v}) {
      std::vector<double> expected;
      for (double lat = 10.25; lat <= 10.75 + 1e-9; lat += 0.5) {
        for (double lon = 100.25; lon <= 101.25 + 1e-9; lon += 0.5)
          expected.push_back(
              static_cast<float>(sample_value(*sample, 1, row_of(lat), column_of(lon))));
      }
      at = r.out.find("Printing Grid -- 6 Values", at);
      ASSERT_NE(at, std::string::npos) << testing::join(args) << "\n" << r.out;
      EXPECT_EQ(numbers_after(r.out, at, expected.size()), expected)
          << testing::join(args) << " " << sample->variable;
      ++at;
    }
  }
}

// The value GrADS prints at one point of the data set that descriptor `control` describes, with
// GrADS started in `folder`; NaN when it prints none.
double grads_value_at(const std::string& folder, const std::string& control, double lon,
                      double lat) {
  std::ostringstream script;
  script << "function main(args)\n'open " << control << "'\n'set gxout print'\n"
         << "'set prnopts %.1f 1 1'\n'set time 15jan1900'\n'set lon " << lon << "'\n'set lat "
         << lat << "'\n'd m'\nsay result\n'quit'\n";
  TempDir scripts;
  std::FILE* f = std::fopen((scripts / "probe.gs").c_str(), "w");
  std::fputs(script.str().c_str(), f);
  std::fclose(f);
  const auto r = run("grads", {"-blc", "run " + (scripts / "probe.gs")}, folder);
  const std::size_t at = r.out.find("Printing Grid -- 1 Values");
  if (r.status != 0 || at == std::string::npos) return std::nan("");
  return numbers_after(r.out, at, 1)[0];
}

// Every -o and -c, folders, "..", absolute paths and symbolic links among them, gives a data set
// that GrADS opens from the folder of the run and from any other.
TEST(Readers, GradsOpensEveryDataSetFromAnyFolder) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  TempDir dir;
  const std::string work = dir / "work";
  for (const char* folder :
       {"work/out", "work/a", "work/b/c", "run.1", "work/abs", "real/deep", "elsewhere"}) {
    std::filesystem::create_directories(dir / folder);
  }
  std::filesystem::create_symlink(dir / "real/deep", work + "/lnk");
  SampleOptions sample = testing::place_sample();
  sample.times = 1;
  testing::make_sample(sample, work + "/m.nc");
  const std::string abs = work + "/abs/x.dat";
  struct Case {
    std::vector<std::string> options;
    std::string control, dset;
  };
  const Case cases[] = {
      {{"-o", "x.dat"}, "x.ctl", "^x.dat"},
      {{"-o", "out/x.dat"}, "out/x.ctl", "^x.dat"},
      {{"-o", "./x.dat"}, "./x.ctl", "^x.dat"},
      {{"-o", "../run.1/out.dat"}, "../run.1/out.ctl", "^out.dat"},
      {{"-o", "../run.1/out.dat", "-c", "../run.ctl"}, "../run.ctl", "^run.1/out.dat"},
      {{"-o", "x.dat", "-c", "out/y.ctl"}, "out/y.ctl", "^../x.dat"},
      {{"-o", "a/x.dat", "-c", "b/c/x.ctl"}, "b/c/x.ctl", "^../../a/x.dat"},
      {{"-o", abs}, work + "/abs/x.ctl", abs},
      {{"-o", abs, "-c", "z.ctl"}, "z.ctl", abs},
      {{"-o", "x.dat", "-c", "lnk/x.ctl"}, "lnk/x.ctl", "^../../work/x.dat"},
      {{"-o", "lnk/y.dat", "-c", "y.ctl"}, "y.ctl", "^../real/deep/y.dat"},
  };
  const double expected = sample_value(sample, 0, row_of(10.25), column_of(100.25));
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-m", "1,1", "m.nc"});
    const auto r = run_kelvora(args, work);
    ASSERT_EQ(r.status, 0) << testing::join(args) << r.err;
    const std::string control = c.control.front() == '/' ? c.control : work + "/" + c.control;
    const std::string text = testing::read_file(control);
    EXPECT_EQ(text.substr(0, text.find('\n')), "DSET    " + c.dset) << testing::join(args);
    EXPECT_EQ(grads_value_at(work, c.control, 100.25, 10.25), expected) << testing::join(args);
    const std::string from_elsewhere =
        c.control.front() == '/' ? c.control : "../work/" + c.control;
    EXPECT_EQ(grads_value_at(dir / "elsewhere", from_elsewhere, 100.25, 10.25), expected)
        << testing::join(args) << " from another folder";
  }
}

// Reads a whole float variable and a coordinate of a netCDF file that CDO wrote.
std::vector<float> read_variable(int ncid, const std::string& name) {
  int var = 0, ndims = 0;
  EXPECT_EQ(nc_inq_varid(ncid, name.c_str(), &var), NC_NOERR) << name;
  nc_inq_varndims(ncid, var, &ndims);
  int dims[NC_MAX_VAR_DIMS];
  nc_inq_vardimid(ncid, var, dims);
  std::size_t size = 1;
  for (int d = 0; d < ndims; ++d) {
    std::size_t length = 0;
    nc_inq_dimlen(ncid, dims[d], &length);
    size *= length;
  }
  std::vector<float> values(size);
  EXPECT_EQ(nc_get_var_float(ncid, var, values.data()), NC_NOERR) << name;
  return values;
}

TEST(Readers, CdoImportsEveryValue) {
  if (!testing::require_tool("cdo")) GTEST_SKIP() << "CDO is not installed";
  SampleOptions place, sst;
  place.place_values = true;
  sst.times = 0;  // a sea-surface temperature with land marked -1e10
  struct CdoCase {
    std::string name;
    std::vector<std::string> options;
    testing::Expected selection;
  };
  const auto sel = testing::expected_selection;
  const CdoCase cases[] = {
      {"defaults", {}, testing::Expected{}},
      {"turned strided window",
       {"-s", "-i", "3,718,5", "-j", "10,350,3", "-m", "6,9"},
       sel([](testing::Expected& s) {
         s.turn = true, s.i1 = 3, s.i2 = 718, s.idel = 5, s.j1 = 10, s.j2 = 350, s.jdel = 3;
         s.first = 6, s.last = 9;
       })},
      {"big-endian", {"--big-endian", "-m", "2,3"},
       sel([](testing::Expected& s) { s.first = 2, s.last = 3; })},
      {"little-endian", {"--little-endian", "-m", "2,3"},
       sel([](testing::Expected& s) { s.first = 2, s.last = 3; })},
      {"big-endian Fortran records", {"--sequential", "--big-endian", "-s", "-m", "1,2"},
       sel([](testing::Expected& s) { s.turn = true, s.last = 2; })},
  };
  for (const CdoCase& c : cases) {
    TempDir dir;
    testing::make_sample(place, dir / "p.nc");
    testing::make_sample(sst, dir / "s.nc");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"p.nc", "s.nc"});
    ASSERT_EQ(run_kelvora(args, dir.path()).status, 0) << c.name;
    const auto r =
        run("cdo", {"-s", "-f", "nc", "import_binary", "oskcoads.ctl", "cdo.nc"}, dir.path());
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    int ncid = 0;
    ASSERT_EQ(nc_open((dir / "cdo.nc").c_str(), NC_NOWRITE, &ncid), NC_NOERR);

    const testing::Expected& s = c.selection;
    const std::vector<float> lon = read_variable(ncid, "lon"), lat = read_variable(ncid, "lat");
    ASSERT_EQ(lon.size(), static_cast<std::size_t>((s.i2 - s.i1) / s.idel + 1)) << c.name;
    ASSERT_EQ(lat.size(), static_cast<std::size_t>((s.j2 - s.j1) / s.jdel + 1)) << c.name;
    for (std::size_t k = 0; k < lon.size(); ++k) {
      EXPECT_EQ(lon[k], (s.turn ? -179.75 : 0.25) + 0.5 * (s.i1 - 1 + k * s.idel)) << c.name;
    }
    for (std::size_t k = 0; k < lat.size(); ++k) {
      EXPECT_EQ(lat[k], -89.75 + 0.5 * (s.j1 - 1 + k * s.jdel)) << c.name;
    }
    // CDO stores each variable whole, time outermost; kelvora interleaves them by time.
    const std::vector<float> got_p = read_variable(ncid, "p"), got_s = read_variable(ncid, "s");
    float fill = 0;
    const int s_var = [&] {
      int v = 0;
      nc_inq_varid(ncid, "s", &v);
      return v;
    }();
    EXPECT_EQ(nc_get_att_float(ncid, s_var, "_FillValue", &fill), NC_NOERR);
    EXPECT_EQ(fill, -1.0e10f) << "the land marker comes back as missing";
    nc_close(ncid);
    EXPECT_EQ(got_p, testing::expected_values({place}, s)) << c.name;
    const std::vector<float> want_s = testing::expected_values({sst}, s);
    EXPECT_EQ(got_s, want_s) << c.name;
    EXPECT_NE(std::count(want_s.begin(), want_s.end(), -1.0e10f), 0) << "the sample has land";
  }
}

}  // namespace
}  // namespace kelvora
