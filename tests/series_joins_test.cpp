// Files of one variable that join into one time axis, and those that must not, through the built
// program: what their calendars, grids and dates allow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/text.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::read_file;
using testing::run_kelvora;
using testing::TempDir;

// u(time, lat, lon) of three daily steps from `first` (days since the origin of `units`) on 2 by 3
// points from latitude `south`, in `calendar` (none when empty).
std::string series_file(const std::string& units, const std::string& calendar, double first,
                        double south = 0) {
  return testing::fill_in(
      "netcdf s {\ndimensions:\n  time = 3 ;\n  lat = 2 ;\n  lon = 3 ;\nvariables:\n"
      "  double time(time) ;\n    time:units = \"$units\" ;$calendar\n"
      "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
      "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n  float u(time, lat, lon) ;\n"
      "data:\n  time = $times ;\n  lat = $south, 10 ;\n  lon = 0, 10, 20 ;\n  u = $values ;\n}\n",
      {{"units", units},
       {"calendar", calendar.empty() ? "" : "\n    time:calendar = \"" + calendar + "\" ;"},
       {"times", testing::cdl_values(testing::evenly(first, 1, 3))},
       {"south", testing::cdl_values({south})},
       {"values", testing::cdl_values(testing::evenly(first * 6, 1, 18))}});
}

// A file of the first three days of 2000 and a second file that would follow it: they join into
// one GrADS variable where their dates count alike and they lie on one grid; otherwise the run
// ends with status 3 and the line that says why, and writes nothing.
TEST(SeriesJoins, FilesOfOneVariableJoinOnlyWhereTheyMayFollowEachOther) {
  const std::string since_2000 = "days since 2000-01-01";
  struct Case {
    const char* name;
    std::string second;
    std::string refusal;  // "" where they join
  };
  const std::string calendars =
      "kelvora: b.nc: its dates (2000-01-04 00:00 to 2000-01-06 00:00) do not follow those of "
      "a.nc (2000-01-01 00:00 to 2000-01-03 00:00): its calendar $c is not standard; the files "
      "of one variable make a series when each starts one step after the one before ends, else "
      "convert them in separate runs\n";
  const Case cases[] = {
      {"of one calendar", series_file(since_2000, "", 3), ""},
      {"of the Gregorian calendar by another name", series_file(since_2000, "gregorian", 3), ""},
      {"standard and proleptic Gregorian, which count 2000 alike",
       series_file(since_2000, "proleptic_gregorian", 3), ""},
      {"of the 365-day calendar", series_file(since_2000, "noleap", 3),
       testing::fill_in(calendars, {{"c", "noleap"}})},
      {"of the Julian calendar", series_file(since_2000, "julian", 3),
       testing::fill_in(calendars, {{"c", "julian"}})},
      {"of the 360-day calendar", series_file(since_2000, "360_day", 3),
       testing::fill_in(calendars, {{"c", "360_day"}})},
      {"on another grid", series_file(since_2000, "", 3, 5),
       "kelvora: b.nc: \"u\" lies on 3 longitudes 0 to 20 step 10, 2 latitudes 5 to 10 step 5, "
       "but a.nc on 3 longitudes 0 to 20 step 10, 2 latitudes 0 to 10 step 10; put it on that "
       "grid with: cdo remapbil,a.nc -selname,u b.nc out.nc\n"},
      {"undated", series_file("level", "", 3),
       "kelvora: b.nc: its time steps have no dates (no time coordinate with CF units); read "
       "them as months or weeks of a climatology with -m or -w\n"},
      {"a climatology of year 1", series_file("days since 0001-01-01", "", 3),
       "kelvora: b.nc: its dates (3 steps from 0001-01-04 00:00 to 0001-01-06 00:00, every 1dy) "
       "are not those of a.nc; a data set has one time axis: convert them in separate runs\n"},
      {"with a day between", series_file(since_2000, "", 4),
       "kelvora: b.nc: its dates (2000-01-05 00:00 to 2000-01-07 00:00) do not follow those of "
       "a.nc (2000-01-01 00:00 to 2000-01-03 00:00): there is a gap between them; the files of "
       "one variable make a series when each starts one step after the one before ends, else "
       "convert them in separate runs\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::make_cdl(series_file(since_2000, "", 0), dir / "a.nc");
    testing::make_cdl(c.second, dir / "b.nc");
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"a.nc", "b.nc"}, {"b.nc", "a.nc"}}) {
      std::vector<std::string> args = {"--var", "u"};
      args.insert(args.end(), order.begin(), order.end());
      const auto r = run_kelvora(args, dir.path());
      if (!c.refusal.empty()) {
        // Named first, the file that does not follow is the one the other cannot follow.
        if (order.front() == "b.nc" && c.refusal.find("do not follow") == std::string::npos)
          continue;
        EXPECT_TRUE(testing::refused(r, 3, c.refusal)) << c.name << ": " << join(args);
        EXPECT_FALSE(testing::file_exists(dir / "oskcoads.ctl")) << c.name;
        continue;
      }
      ASSERT_EQ(r.status, 0) << c.name << ": " << join(args) << "\n" << r.err;
      const std::string descriptor = read_file(dir / "oskcoads.ctl");
      EXPECT_EQ(testing::line_of(descriptor, "TDEF"), "TDEF    6 LINEAR 00:00Z01jan2000 1dy")
          << c.name;
      EXPECT_EQ(testing::line_of(descriptor, "u "), "u 0 0 a.nc to b.nc") << c.name;
      std::vector<float> want;
      for (int k = 0; k < 36; ++k) want.push_back(static_cast<float>(k));
      EXPECT_EQ(testing::read_floats(dir / "oskcoads.dat"), want) << c.name << ": " << join(args);
    }
  }
}

// Files of one step each (a file a day) join by the steps between them, which none has of its own:
// three days in a row make a daily axis, a day missing between them ends the run.
TEST(SeriesJoins, FilesOfOneStepEachJoinByTheStepsBetweenThem) {
  const auto day = [](double days) {
    return testing::fill_in(
        "netcdf d {\ndimensions:\n  time = 1 ;\n  lat = 2 ;\n  lon = 3 ;\nvariables:\n"
        "  double time(time) ;\n    time:units = \"days since 2000-01-01\" ;\n"
        "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
        "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n  float u(time, lat, lon) ;\n"
        "data:\n  time = $day ;\n  lat = 0, 10 ;\n  lon = 0, 10, 20 ;\n  u = $values ;\n}\n",
        {{"day", testing::cdl_values({days})},
         {"values", testing::cdl_values(testing::evenly(days * 6, 1, 6))}});
  };
  TempDir dir;
  for (const int d : {0, 1, 2, 4}) testing::make_cdl(day(d), dir / format("d%d.nc", d));
  const auto r = run_kelvora({"--var", "u", "d2.nc", "d0.nc", "d1.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::line_of(read_file(dir / "oskcoads.ctl"), "TDEF"),
            "TDEF    3 LINEAR 00:00Z01jan2000 1dy");
  std::vector<float> want;
  for (int k = 0; k < 18; ++k) want.push_back(static_cast<float>(k));
  EXPECT_EQ(testing::read_floats(dir / "oskcoads.dat"), want);
  const auto gap = run_kelvora({"--var", "u", "d0.nc", "d1.nc", "d4.nc"}, dir.path());
  EXPECT_TRUE(testing::refused(
      gap, 3,
      "kelvora: d4.nc: its dates (2000-01-05 00:00 to 2000-01-05 00:00) do not follow those of "
      "d1.nc (2000-01-02 00:00 to 2000-01-02 00:00): there is a gap between them; the files of "
      "one variable make a series when each starts one step after the one before ends, else "
      "convert them in separate runs\n"));
}

}  // namespace
}  // namespace kelvora
