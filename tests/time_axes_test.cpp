// Time axes through the built program: climatologies by month and week as ever, any axis by index
// with its own dates, fields without time, and never a date the file does not have.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

#include "model/dates.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::line_of;
using testing::read_file;
using testing::read_floats;
using testing::run;
using testing::run_kelvora;
using testing::TempDir;

// A field var(time, lat, lon) on a small global grid whose values name their place, its time
// coordinate holding `times` in `units` and `calendar` (none when empty); without times, a field
// of latitude and longitude alone. The field is named `variable`.
struct SeriesFile {
  // Builds a file from as many leading arguments as a case gives, so `{{45}}` is one time on the
  // default 1958 units and `{}` has no times, which makes write_series produce a field without a
  // time dimension. The fill value is no parameter here; with_fill adds it afterwards.
  SeriesFile(std::vector<double> times = {}, std::string units = "days since 1958-01-01 00:00:00",
             std::string calendar = "", bool climatology = false)
      : times(std::move(times)),
        units(std::move(units)),
        calendar(std::move(calendar)),
        climatology(climatology) {}
  std::vector<double> times;
  // Written into the file as given, with no check, because some cases need units that name no
  // date, such as "days since 1900-13-45".
  std::string units;
  // An empty name leaves the calendar attribute out of the file altogether, rather than writing an
  // empty one.
  std::string calendar;
  // Only adds the attribute; the times stay as they are. That is why the same mid_months(12) can
  // appear once as a climatology and once as a series of the year 1958.
  bool climatology;  // the CF climatology attribute
  // Without a value no attribute is written, and a time equal to NC_FILL_DOUBLE then tests the
  // library's own default fill value. The optional keeps "no attribute" apart from a fill value of
  // 0.
  std::optional<double> fill_value = std::nullopt;  // the time coordinate's _FillValue
};

// Takes the file by value and hands back the changed copy, so that a table row can set the fill
// value inside its initializer.
SeriesFile with_fill(SeriesFile file, double fill_value) {
  file.fill_value = fill_value;
  return file;
}

// Turns the description into CDL text and lets make_cdl build the file from it, failing the test
// if that does not work. The presence of times picks the template: the small series over time,
// latitude and longitude, or the field of latitude and longitude below. Both have 3 latitudes and
// 4 longitudes, so a field is 12 values in either.
void write_series(const std::string& path, const SeriesFile& f,
                  const std::string& variable = "var") {
  // Has holes for the variable's name and values only. Its coordinates are written out here, and
  // with no time dimension or coordinate there is nothing for units, a calendar or a fill value to
  // describe.
  const char* const timeless = R"(netcdf field {
dimensions:
  lat = 3 ;
  lon = 4 ;
variables:
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  float $variable(lat, lon) ;
data:
  lat = -10, 0, 10 ;
  lon = 0, 90, 180, 270 ;
  $variable = $values ;
}
)";
  // A file without times still holds one field, so the count is at least 1; with 0 the list of
  // values would be empty and the 12 places of the timeless field would have none.
  const int fields = std::max<int>(1, static_cast<int>(f.times.size()));
  // One map serves both templates, so for a timeless field the entries for steps, units and times
  // go unused. The values run on from 0 through the whole file: step t, counted from 1, holds (t -
  // 1) * 12 to (t - 1) * 12 + 11, so step 2 starts at 12. A value read back therefore tells which
  // step and place it came from, and the checks on the written data rely on this numbering.
  testing::make_cdl(
      testing::fill_in(
          f.times.empty() ? timeless : testing::small_series_cdl(),
          {{"steps", std::to_string(f.times.size())},
           {"variable", variable},
           {"units", f.units},
           {"time_attributes",
            (f.calendar.empty() ? "" : "\n    time:calendar = \"" + f.calendar + "\" ;") +
                (f.climatology ? "\n    time:climatology = \"climatology_bounds\" ;"
                               : std::string()) +
                (f.fill_value
                     ? "\n    time:_FillValue = " + testing::cdl_values({*f.fill_value}) + " ;"
                     : std::string())},
           {"times", testing::cdl_values(f.times)},
           {"values", testing::cdl_values(testing::evenly(0, 1, fields * 12))}}),
      path);
}

// Days from 1958-01-01 to the 16th of each month from January 1958 on, as monthly means lie.
std::vector<double> mid_months(int n) {
  // The result has n entries in ascending order, the first being 15 (16 January 1958) and the
  // second 46 (16 February). The base date matches SeriesFile's default units, so the numbers mean
  // these dates only with units that count days from 1958-01-01.
  std::vector<double> v;
  for (int k = 0; k < n; ++k) {
    // k counts months from 0: k / 12 gives the years to add and k % 12 + 1 the month, so k = 13 is
    // February 1959. Both dates are at midnight, so the minutes divide by 1440 to a whole number
    // of days.
    v.push_back(static_cast<double>(minutes_between({1958, 1, 1}, {1958 + k / 12, k % 12 + 1, 16},
                                                    Calendar::standard)) /
                1440);
  }
  return v;
}

// Runs the program once for each row and checks one of two outcomes, chosen by whether the row has
// an error text: a refusal with that exact line and no descriptor, or a conversion whose TDEF
// line, OPTIONS line and data values all match. A new row needs either tdef or error filled in,
// and the numbers in it have to follow from its times and options.
TEST(Dates, TimeAxesConvertOrAreRefusedWithTheWayToReadThem) {
  const struct Case {
    // Put on the trace for the row, so that a failure inside the shared loop can be told apart
    // from that of other rows.
    const char* name;
    SeriesFile file;
    // The words placed before the input's name on the command line; empty runs the program on the
    // file as stored.
    std::vector<std::string> options;
    // The count in this line also serves the check of the data, so it has to be the number of
    // steps written. For 24 months read with -t 2,24,12 the steps are 2 and 14, February 1958 and
    // February 1959: a count of 2, the first date, and an increment of 1yr.
    std::string tdef;             // the descriptor's TDEF line when it converts
    // Where the line proposes another -t, its numbers follow from the times. Days 0, 31, 396 and
    // 761 are 1 January 1958 and then 1 February of 1958, 1959 and 1960: the first gap is a month
    // and the others a year, so the longest even part is -t 2,4,1.
    std::string error;            // else the line on standard error, after "kelvora: in.nc: "
    // Needed wherever -t has a stride above 1, since the loop can work out only consecutive steps
    // by itself. With 100 daily steps and -t 1,100,30 these are 1, 31, 61 and 91.
    std::vector<int> steps = {};  // the time steps written, from 1; empty: every step
    // Left empty, it still checks something: line_of gives "" when there is no such line, so the
    // descriptor must then have no OPTIONS line at all.
    std::string options_line = "";
  } cases[] = {
      {"no time: month 1 of a climatology", {}, {}, "TDEF    1 LINEAR 15jan1900  1mo", ""},
      {"a monthly series as stored: every step by its date",
       {mid_months(24)},
       {},
       "TDEF    24 LINEAR 00:00Z16jan1958 1mo",
       ""},
      {"a monthly series, read by month",
       {mid_months(24)},
       {"-m", "3,5"},
       "",
       "its time axis is no climatology but 24 steps from 1958-01-16 00:00 to 1959-12-16 00:00, "
       "every 1mo; read its dates with -t 3,5,1"},
      {"a monthly series, read by more months than it has",
       {mid_months(10)},
       {"-m", "1,12"},
       "",
       "its time axis is no climatology but 10 steps from 1958-01-16 00:00 to 1958-10-16 00:00, "
       "every 1mo; read its dates with -t 1,10,1"},
      {"a single dated step as stored", {{45}}, {}, "TDEF    1 LINEAR 00:00Z15feb1958 1dy", ""},
      {"a monthly series by index",
       {mid_months(24)},
       {"-t", "1,24,1"},
       "TDEF    24 LINEAR 00:00Z16jan1958 1mo",
       ""},
      {"its yearly steps",
       {mid_months(24)},
       {"-t", "2,24,12"},
       "TDEF    2 LINEAR 00:00Z16feb1958 1yr",
       "",
       {2, 14}},
      {"hourly, every sixth",
       {testing::evenly(0, 1, 48), "hours since 2017-01-01 00:00"},
       {"-t", "1,48,6"},
       "TDEF    8 LINEAR 00:00Z01jan2017 6hr",
       "",
       {1, 7, 13, 19, 25, 31, 37, 43}},
      {"every 30 minutes",
       {testing::evenly(15, 30, 4), "minutes since 2017-01-01 00:00"},
       {"-t", "1,4,1"},
       "TDEF    4 LINEAR 00:15Z01jan2017 30mn",
       ""},
      {"daily in a 365-day calendar",
       {testing::evenly(0, 1, 400), "days since 2000-01-01", "noleap"},
       {"-t", "50,70,1"},
       "TDEF    21 LINEAR 00:00Z19feb2000 1dy",
       "",
       {},
       "OPTIONS 365_day_calendar"},
      // Months are months in any calendar: GrADS shows each step in the month the file says.
      {"monthly in a 360-day calendar",
       {testing::evenly(15, 30, 24), "days since 2000-01-01", "360_day"},
       {"-t", "1,24,1"},
       "TDEF    24 LINEAR 00:00Z16jan2000 1mo",
       ""},
      {"monthly on the 30th of a 360-day calendar, 30 February among them",
       {testing::evenly(29, 30, 4), "days since 2000-01-01", "360_day"},
       {},
       "TDEF    4 LINEAR 00:00Z28jan2000 1mo",
       ""},
      {"its whole years",
       {testing::evenly(15, 30, 24), "days since 2000-01-01", "360_day"},
       {"-t", "1,24,12"},
       "TDEF    2 LINEAR 00:00Z16jan2000 1yr",
       "",
       {1, 13}},
      {"uneven steps",
       {{0, 31, 396, 761}},
       {"-t", "1,4,1"},
       "",
       "the time steps 1 to 4 are unevenly spaced (1958-01-01 00:00 to 1960-02-01 00:00); read an "
       "evenly spaced part of them with -t 2,4,1"},
      {"a daily series with a day missing, as stored",
       {{0, 1, 2, 3, 5, 6}},
       {},
       "",
       "the time steps 1 to 6 are unevenly spaced (1958-01-01 00:00 to 1958-01-07 00:00); read an "
       "evenly spaced part of them with -t 1,4,1"},
      {"monthly means with a month missing: the longest run, or whole years",
       {[] {
         std::vector<double> v = mid_months(30);
         // Drops the entry for k = 20, September 1959, and leaves 29 steps. Steps 1 to 20 are then
         // January 1958 to August 1959 without a gap, hence -t 1,20,1. Counting by whole years,
         // steps 1 and 13 are Januaries, but step 25 has moved on to February 1960, so the yearly
         // reading stops at 13.
         v.erase(v.begin() + 20);
         return v;
       }()},
       {},
       "",
       "the time steps 1 to 29 are unevenly spaced (1958-01-16 00:00 to 1960-06-16 00:00); read "
       "an evenly spaced part of them with -t 1,20,1 or -t 1,13,12"},
      {"an even part of them",
       {{0, 31, 396, 761}},
       {"-t", "2,4,1"},
       "TDEF    3 LINEAR 00:00Z01feb1958 1yr",
       "",
       {2, 3, 4}},
      {"a climatology from year 1",
       {testing::evenly(15, 30, 12), "days since 0001-01-01"},
       {"--time", "time", "-m", "1,12"},
       "TDEF    12 LINEAR 15jan1900  1mo",
       ""},
      {"a climatology by its attribute",
       {mid_months(24), "days since 1958-01-01", "", true},
       {"--time", "time", "-m", "1,12"},
       "TDEF    12 LINEAR 15jan1900  1mo",
       ""},
      // Twelve months of a real year are a series of that year, not a climatology.
      {"twelve months of one year",
       {mid_months(12)},
       {"--time", "time"},
       "TDEF    12 LINEAR 00:00Z16jan1958 1mo",
       ""},
      {"twelve months of one year, read by month",
       {mid_months(12)},
       {"--time", "time", "-m", "1,12"},
       "",
       "its time axis is no climatology but 12 steps from 1958-01-16 00:00 to 1958-12-16 00:00, "
       "every 1mo; read its dates with -t 1,12,1"},
      {"a monthly climatology as stored",
       {mid_months(12), "days since 1958-01-01", "", true},
       {},
       "TDEF    12 LINEAR 15jan1900  1mo",
       ""},
      {"monthly steps read by week",
       {mid_months(12), "days since 1958-01-01", "", true},
       {"--time", "time", "-w", "1,12"},
       "",
       "its time steps are a month apart (12 steps from 1958-01-16 00:00 to 1958-12-16 00:00, "
       "every 1mo); read it without -w"},
      {"weekly steps read by month",
       {testing::evenly(3, 7, 52), "days since 1958-01-01 00:00:00", "", true},
       {"--time", "time", "-m", "1,12"},
       "",
       "its time steps are a week apart (52 steps from 1958-01-04 00:00 to 1958-12-27 00:00, "
       "every 7dy); read it with -w"},
      {"a weekly climatology as stored",
       {testing::evenly(3, 7, 52), "days since 1958-01-01 00:00:00", "", true},
       {},
       "TDEF    52 LINEAR 12Z3jan1900 7dy",
       ""},
      {"weekly steps by week",
       {testing::evenly(3, 7, 52), "days since 1958-01-01 00:00:00", "", true},
       {"--time", "time", "-w", "1,52"},
       "TDEF    52 LINEAR 12Z3jan1900 7dy",
       ""},
      // Calendars at their edges.
      {"a 365-day calendar has no 29 February",
       {testing::evenly(0, 1, 400), "days since 2000-01-01", "noleap"},
       {"-t", "60,61,1"},
       "TDEF    2 LINEAR 00:00Z01mar2000 1dy",
       "",
       {},
       "OPTIONS 365_day_calendar"},
      {"a calendar named in capitals",
       {testing::evenly(0, 1, 3), "days since 2000-02-28", "NOLEAP"},
       {"-t", "1,3,1"},
       "TDEF    3 LINEAR 00:00Z28feb2000 1dy",
       "",
       {},
       "OPTIONS 365_day_calendar"},
      {"minutes of a 365-day calendar",
       {testing::evenly(0, 30, 4), "minutes since 2000-02-28 23:00", "noleap"},
       {"-t", "1,4,1"},
       "TDEF    4 LINEAR 23:00Z28feb2000 30mn",
       "",
       {},
       "OPTIONS 365_day_calendar"},
      {"seconds of a 365-day calendar",
       {testing::evenly(0, 5400, 3), "seconds since 2000-02-28 22:30", "noleap"},
       {"-t", "1,3,1"},
       "TDEF    3 LINEAR 22:30Z28feb2000 90mn",
       "",
       {},
       "OPTIONS 365_day_calendar"},
      {"daily over March 1900, no leap year",
       {testing::evenly(0, 1, 4), "days since 1900-02-27"},
       {"-t", "1,4,1"},
       "TDEF    4 LINEAR 00:00Z27feb1900 1dy",
       ""},
      {"hourly into 2001",
       {testing::evenly(0, 1, 4), "hours since 2000-12-31 22:00"},
       {"-t", "2,4,1"},
       "TDEF    3 LINEAR 23:00Z31dec2000 1hr",
       "",
       {2, 3, 4}},
      // UDUNITS-2 decodes the standard calendar as Julian before 15 October 1582; its days are
      // counted so.
      {"daily over a Julian 29 February",
       {testing::evenly(0, 1, 6), "days since 1500-02-27"},
       {"-t", "1,6,1"},
       "TDEF    6 LINEAR 00:00Z27feb1500 1dy",
       ""},
      {"daily over the days 1582 lost",
       {testing::evenly(0, 1, 6), "days since 1582-10-01"},
       {"-t", "1,6,1"},
       "TDEF    6 LINEAR 00:00Z01oct1582 1dy",
       ""},
      {"monthly in a 360-day calendar, from the second",
       {testing::evenly(15, 30, 24), "days since 2000-01-01", "360_day"},
       {"-t", "2,24,1"},
       "TDEF    23 LINEAR 00:00Z16feb2000 1mo",
       ""},
      {"monthly in a 366-day calendar",
       {testing::evenly(15, 30.5, 12), "days since 2001-01-01", "all_leap"},
       {},
       "TDEF    12 LINEAR 00:00Z16jan2001 1mo",
       ""},
      {"monthly in the Julian calendar, over 29 February 1900",
       {{15, 46, 75, 106}, "days since 1900-01-01", "julian"},
       {},
       "TDEF    4 LINEAR 00:00Z16jan1900 1mo",
       ""},
      // Other steps only where GrADS, counting on in its own calendar, names every date as the
      // file does; else the parts of them that it does.
      {"daily in a 360-day calendar",
       {testing::evenly(0, 1, 100), "days since 2000-01-01", "360_day"},
       {},
       "",
       "its time step 31 is 2000-02-01 00:00 of its 360_day calendar, but GrADS, counting 1dy "
       "steps on from 2000-01-01 00:00 in its own calendar, shows it on 2000-01-31 00:00; read a "
       "part of them that GrADS shows on their own dates with -t 1,30,1 or -t 1,100,30"},
      {"its monthly steps",
       {testing::evenly(0, 1, 100), "days since 2000-01-01", "360_day"},
       {"-t", "1,100,30"},
       "TDEF    4 LINEAR 00:00Z01jan2000 1mo",
       "",
       {1, 31, 61, 91}},
      {"6-hourly in a 360-day calendar, from the second step",
       {testing::evenly(0, 6, 400), "hours since 2000-01-01", "360_day"},
       {"-t", "2,400,1"},
       "",
       "its time step 121 is 2000-02-01 00:00 of its 360_day calendar, but GrADS, counting 6hr "
       "steps on from 2000-01-01 06:00 in its own calendar, shows it on 2000-01-31 00:00; read a "
       "part of them that GrADS shows on their own dates with -t 241,360,1 or -t 2,400,120"},
      {"daily within a month of a 360-day calendar",
       {testing::evenly(0, 1, 28), "days since 2000-03-01", "360_day"},
       {},
       "TDEF    28 LINEAR 00:00Z01mar2000 1dy",
       ""},
      {"one date of a 360-day calendar that GrADS's calendar does not have",
       {{59}, "days since 2001-01-01", "360_day"},
       {},
       "",
       "its time step 1 is 2001-02-30 00:00 of its 360_day calendar, a date GrADS's calendar "
       "does not have"},
      {"daily in the Julian calendar, in a century both calendars count alike",
       {testing::evenly(0, 1, 120), "days since 1951-12-01", "julian"},
       {},
       "TDEF    120 LINEAR 00:00Z01dec1951 1dy",
       ""},
      {"daily in the Julian calendar, over 29 February 1900",
       {testing::evenly(0, 1, 120), "days since 1899-12-01", "julian"},
       {},
       "",
       "its time step 91 is 1900-02-29 00:00 of its julian calendar, but GrADS, counting 1dy "
       "steps on from 1899-12-01 00:00 in its own calendar, shows it on 1900-03-01 00:00; read a "
       "part of them that GrADS shows on their own dates with -t 1,90,1"},
      {"daily in a 366-day calendar over a leap day",
       {testing::evenly(0, 1, 10), "days since 2000-02-25", "366_day"},
       {},
       "TDEF    10 LINEAR 00:00Z25feb2000 1dy",
       ""},
      {"daily in a 366-day calendar over 29 February 2001",
       {testing::evenly(0, 1, 10), "days since 2001-02-25", "all_leap"},
       {"-t", "2,10,1"},
       "",
       "its time step 5 is 2001-02-29 00:00 of its all_leap calendar, but GrADS, counting 1dy "
       "steps on from 2001-02-26 00:00 in its own calendar, shows it on 2001-03-01 00:00; read a "
       "part of them that GrADS shows on their own dates with -t 6,10,1"},
      // GrADS counts whole minutes: a time between two is refused, never shown a minute off.
      {"steps 30 seconds apart",
       {testing::evenly(0, 30, 9), "seconds since 2000-01-01"},
       {},
       "",
       "its time step 2 lies at 2000-01-01 00:00:30, between two whole minutes, but GrADS counts "
       "time in whole minutes; read the steps on whole minutes with -t 1,9,2"},
      {"the steps on whole minutes",
       {testing::evenly(0, 30, 9), "seconds since 2000-01-01"},
       {"-t", "1,9,2"},
       "TDEF    5 LINEAR 00:00Z01jan2000 1mn",
       "",
       {1, 3, 5, 7, 9}},
      {"two steps of 30 seconds, one between minutes",
       {testing::evenly(0, 30, 9), "seconds since 2000-01-01"},
       {"-t", "2,3,1"},
       "",
       "its time step 2 lies at 2000-01-01 00:00:30, between two whole minutes, but GrADS counts "
       "time in whole minutes"},
      {"hourly from half a minute",
       {testing::evenly(0, 1, 4), "hours since 2000-01-01 00:00:30"},
       {},
       "",
       "its time step 1 lies at 2000-01-01 00:00:30, between two whole minutes, but GrADS counts "
       "time in whole minutes"},
      {"daily from a tenth of a minute in a 365-day calendar",
       {testing::evenly(0, 1, 4), "days since 2000-01-01 00:00:06.5", "noleap"},
       {},
       "",
       "its time step 1 lies at 2000-01-01 00:00:06.5, between two whole minutes, but GrADS "
       "counts time in whole minutes"},
      {"a single date between minutes",
       {{90.25}, "minutes since 2000-01-01"},
       {},
       "",
       "its time step 1 lies at 2000-01-01 01:30:15, between two whole minutes, but GrADS counts "
       "time in whole minutes"},
      {"within half a second of whole minutes, as rounding leaves them",
       {{0.4, 60.3, 119.6, 179.7}, "seconds since 2000-01-01"},
       {},
       "TDEF    4 LINEAR 00:00Z01jan2000 1mn",
       ""},
      {"the largest stride",
       {mid_months(24)},
       {"-t", "1,1,2147483647"},
       "TDEF    1 LINEAR 00:00Z16jan1958 1dy",
       "",
       {1}},
      // Times that date nothing, and units that name no date: one line, whatever UDUNITS-2 would
      // make of them.
      {"NaN",
       {{0, std::nan(""), 2}},
       {"-t", "1,3,1"},
       "",
       "its time coordinate \"time\" holds NaN at step 2, which is no time"},
      {"before year 1",
       {{0, 1, -1e15}},
       {"-t", "1,3,1"},
       "",
       "its time coordinate \"time\" holds -1e+15 at step 3: -1e+15 days since 1958-01-01 "
       "00:00:00 is no date of the years 1 to 9999"},
      {"far past 9999",
       {{0, 1e300}},
       {"-t", "1,2,1"},
       "",
       "its time coordinate \"time\" holds 1e+300 at step 2: 1e+300 days since 1958-01-01 "
       "00:00:00 is no date of the years 1 to 9999"},
      {"past 9999 in a 365-day calendar",
       {{0, 1e12}, "days since 1958-01-01", "noleap"},
       {"-t", "1,2,1"},
       "",
       "its time coordinate \"time\" holds 1e+12 at step 2: 1e+12 days since 1958-01-01 is no "
       "date of the years 1 to 9999"},
      {"months past 9999",
       {{0, 1, 1e9}, "months since 1958-01-01"},
       {"-t", "1,3,1"},
       "",
       "its time coordinate \"time\" holds 1e+09 at step 3: 1e+09 months since 1958-01-01 is no "
       "date of the years 1 to 9999"},
      {"its fill value",
       with_fill({{0, 1, -1}}, -1),
       {"-t", "1,3,1"},
       "",
       "its time coordinate \"time\" holds its fill value -1 at step 3: the step was never "
       "written"},
      {"the library's fill value",
       {{0, 1, NC_FILL_DOUBLE}},
       {"-t", "1,3,1"},
       "",
       "its time coordinate \"time\" holds its fill value 9.96921e+36 at step 3: the step was "
       "never written"},
      {"a fault after the steps read: a file written up to there",
       {{0, 1, 2, NC_FILL_DOUBLE}},
       {"-t", "1,3,1"},
       "TDEF    3 LINEAR 00:00Z01jan1958 1dy",
       ""},
      {"a fault of a series read by month",
       {{15, std::nan(""), 75}},
       {"--time", "time", "-m", "1,3"},
       "",
       "its time coordinate \"time\" holds NaN at step 2, which is no time"},
      {"a fault of a series read by month, its time not named",
       {{15, std::nan(""), 75}},
       {"-m", "1,3"},
       "",
       "its time coordinate \"time\" holds NaN at step 2, which is no time"},
      {"a fault at the first step, as stored",
       {{std::nan(""), 1, 2}},
       {},
       "",
       "its time coordinate \"time\" holds NaN at step 1, which is no time"},
      {"a fault of a climatology from year 1, read by month",
       {{15, std::nan(""), 75}, "days since 0001-01-01"},
       {"--time", "time", "-m", "1,3"},
       "TDEF    3 LINEAR 15jan1900  1mo",
       ""},
      {"month 13",
       {{0, 1, 2}, "days since 1900-13-45"},
       {"-t", "1,3,1"},
       "",
       "its time steps have no dates (its time units \"days since 1900-13-45\" name no date of the "
       "years 1 to 9999); read them as months or weeks of a climatology with -m or -w"},
      {"a year of five digits",
       {{0, 1, 2}, "days since 99999-12-31"},
       {"-t", "1,3,1"},
       "",
       "its time steps have no dates (its time units \"days since 99999-12-31\" name no date of "
       "the years 1 to 9999); read them as months or weeks of a climatology with -m or -w"},
      {"a 365-day calendar from year -100",
       {{0, 1, 2}, "days since -100-01-01", "noleap"},
       {"-t", "1,3,1"},
       "",
       "its time steps have no dates (its time units \"days since -100-01-01\" name no date of "
       "the years 1 to 9999); read them as months or weeks of a climatology with -m or -w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, because the output names are the same in all of them: a
    // descriptor left by an earlier row would otherwise break the check that a refused run leaves
    // none, or hide that a run wrote nothing.
    TempDir dir;
    write_series(dir / "in.nc", c.file);
    std::vector<std::string> args = c.options;
    args.push_back("in.nc");
    const auto r = run_kelvora(args, dir.path());
    // The error text alone decides which outcome is expected; a row's tdef is not looked at once
    // it has one.
    if (!c.error.empty()) {
      // The row holds only the part of the line that varies; the program's name, the input's name
      // and the line end are added here. The comparison covers the whole of standard error, so an
      // extra warning would fail it as well.
      EXPECT_TRUE(testing::refused(r, 3, "kelvora: in.nc: " + c.error + "\n")) << join(args);
      // A refusal has to come before the descriptor is written, so that no data set seems to be
      // there after a failed run.
      EXPECT_FALSE(testing::file_exists(dir / "oskcoads.ctl"));
      continue;
    }
    // An ASSERT leaves the whole test, so the rows after a failed conversion do not run, whereas
    // the EXPECT checks let the loop go on. Without a successful run there would be no output to
    // read below.
    ASSERT_EQ(r.status, 0) << join(args) << ": " << r.err;
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    EXPECT_EQ(line_of(descriptor, "TDEF"), c.tdef) << descriptor;
    EXPECT_EQ(line_of(descriptor, "OPTIONS"), c.options_line) << descriptor;
    std::vector<float> want;
    // The number of steps the file holds, used as the upper bound below; a file without times
    // counts as one step because write_series gives it one field.
    const int n = c.file.times.empty() ? 1 : static_cast<int>(c.file.times.size());
    std::vector<int> written = c.steps;
    // Works out consecutive steps for a row that lists none: as many as the TDEF line counts, from
    // the first step named by -t or from step 1. A row with -t 50,70,1 and a TDEF count of 21
    // gives steps 50 to 70.
    if (written.empty()) {
      const auto t_at = std::find(c.options.begin(), c.options.end(), "-t");
      // stoi stops at the comma, so "50,70,1" yields 50. The word after -t has to exist, which a
      // row using the option must see to.
      const int first = t_at == c.options.end() ? 1 : std::stoi(*(t_at + 1));
      // The count starts at position 8, after "TDEF" and four spaces, and ends at the next space:
      // "TDEF    21 LINEAR" gives 21. A row whose tdef is spaced otherwise would be read wrongly
      // here.
      const int count = std::stoi(c.tdef.substr(8, c.tdef.find(' ', 8) - 8));
      for (int t = first; t < first + count && t <= n; ++t) written.push_back(t);
    }
    for (const int t : written) {
      // Repeats the numbering of write_series for the steps expected, in the order expected: step
      // 14 gives 156 to 167. The largest value in the table, from 400 steps, is below 4800, which
      // float holds exactly, so the comparison can be for equality.
      for (int k = 0; k < 12; ++k) want.push_back(static_cast<float>((t - 1) * 12 + k));
    }
    // Compares the whole file, so a missing or additional step fails as surely as one taken from
    // the wrong place.
    EXPECT_EQ(read_floats(dir / "oskcoads.dat"), want);
  }
}

// Monthly steps on days GrADS's months do not keep are shown on the 28th, and the report says so.
TEST(Dates, MonthEndsAreShownOnTheTwentyEighth) {
  TempDir dir;
  // Days 30, 59 and 90 after 1 January 2000 are 31 January, 29 February and 31 March. The three
  // days of the month differ, yet the steps must be taken as monthly.
  write_series(dir / "in.nc", {{30, 59, 90}, "days since 2000-01-01"});
  // The report comes only with -v; the descriptor would be the same check without it.
  const auto r = run_kelvora({"-v", "in.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line_of(read_file(dir / "oskcoads.ctl"), "TDEF"), "TDEF    3 LINEAR 00:00Z28jan2000 1mo");
  // Both lines are searched for as one text, so the note on the dates shown has to follow directly
  // after the range of steps it belongs to.
  EXPECT_NE(r.out.find("  Range of time steps: 1 3 1\n"
                       "          Dates shown: on the 28th of each month, where the files have day "
                       "31, which GrADS's months do not keep\n"),
            std::string::npos)
      << r.out;
}

// GrADS, from another folder, shows the data set's time axis as its sdfopen shows the input's; a
// 365-day axis, which sdfopen no longer opens, as that calendar counts it.
TEST(Dates, GradsSeesTheFilesOwnDates) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  const struct {
    SeriesFile file;
    std::vector<std::string> options;
    // The steps of the input to compare, which have to repeat the row's -t option. Step n of the
    // data set corresponds to input step t1 + (n - 1) * tdel.
    int t1, t2, tdel;
    std::vector<std::string> expected;  // empty: what sdfopen shows
  } cases[] = {
      {{mid_months(24)}, {"-t", "1,24,1"}, 1, 24, 1, {}},
      {{testing::evenly(0, 1, 48), "hours since 2017-01-01 00:00"}, {"-t", "1,48,6"}, 1, 48, 6, {}},
      // Julian days before 1582, which GrADS counts on in its own calendar, as sdfopen does.
      {{testing::evenly(0, 1, 6), "days since 1500-02-27"}, {"-t", "1,6,1"}, 1, 6, 1, {}},
      {{testing::evenly(0, 1, 70), "days since 2000-01-01", "noleap"},
       {"-t", "57,61,1"},
       57,
       61,
       1,
       {"00Z26FEB2000", "00Z27FEB2000", "00Z28FEB2000", "00Z01MAR2000", "00Z02MAR2000"}},
      // Month ends: GrADS's months run day 31 into the next month (sdfopen shows the February
      // field on 2 March), so they are shown on the 28th, each in its own month.
      {{{30, 59, 90, 120}, "days since 2000-01-01"},
       {"-t", "1,4,1"},
       1,
       4,
       1,
       {"00Z28JAN2000", "00Z28FEB2000", "00Z28MAR2000", "00Z28APR2000"}},
  };
  for (const auto& c : cases) {
    // The data set is written in one folder and GrADS is started in the other, so the descriptor
    // has to lead to its data file without help from the working directory.
    TempDir dir, elsewhere;
    write_series(dir / "in.nc", c.file);
    std::vector<std::string> args = c.options;
    args.push_back("in.nc");
    ASSERT_EQ(run_kelvora(args, dir.path()).status, 0) << join(args);
    // The times of the data set's steps, and of the same steps of the input.
    std::ostringstream script;
    // The order of opening matters: this file becomes number 1 in GrADS and the input, opened
    // after it, number 2, and the `set dfile` commands below address them by these numbers.
    script << "function main(args)\n'open " << dir / "oskcoads.ctl"
           << "'\n";
    // With expected dates given, the input is not opened at all, which is what lets the table hold
    // files that sdfopen cannot open or shows on other dates.
    if (c.expected.empty())
      script << "'sdfopen " << dir / "in.nc"
             << "'\n";
    // Two counters run side by side, n over the data set's steps and t over the input's. For -t
    // 1,48,6 they go 1, 2, ... 8 and 1, 7, ... 43.
    for (int t = c.t1, n = 1; t <= c.t2; t += c.tdel, ++n) {
      // GrADS answers `q time` with "Time = " and the date, so the third word is the date alone.
      // The word "ours" in front marks the line for the reading below.
      script << "'set dfile 1'\n'set t " << n << "'\n'q time'\nsay 'ours ' subwrd(result,3)\n";
      if (c.expected.empty()) {
        script << "'set dfile 2'\n'set t " << t << "'\n'q time'\nsay 'theirs ' subwrd(result,3)\n";
      }
    }
    // Ends GrADS from within the script instead of leaving it at its prompt.
    script << "'quit'\n";
    // Written to the folder GrADS is started in, since `run probe.gs` names the script without a
    // path.
    testing::write_text(elsewhere / "probe.gs", script.str());
    const auto r = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    // theirs starts with the row's expected dates. If there are some, the script prints no
    // "theirs" lines and the list stays as it is; if there are none, it is filled from what GrADS
    // prints for the input.
    std::vector<std::string> ours, theirs = c.expected;
    for (std::string line; std::getline(lines, line);) {
      // Only the marked lines count; whatever else GrADS prints, such as its greeting, is passed
      // over. The offsets 5 and 7 are the lengths of the two marks with their space.
      if (line.starts_with("ours ")) ours.push_back(line.substr(5));
      if (line.starts_with("theirs ")) theirs.push_back(line.substr(7));
    }
    // Guards the comparison after it: had the script printed nothing, both lists could be empty
    // and so equal. The number of steps is (t2 - t1) / tdel + 1, for example (48 - 1) / 6 + 1 = 8.
    EXPECT_EQ(ours.size(), static_cast<std::size_t>((c.t2 - c.t1) / c.tdel + 1)) << r.out;
    EXPECT_EQ(ours, theirs) << join(args) << "\n" << r.out;
  }
}

// The dates of steps t1 to t2 by tdel of each file as cftime decodes them, as GrADS's `q time`
// writes a date ("00Z16JAN2000", "00:01Z01JAN2000"), a line each, the files one after the other;
// with `months`, days past the 28th on the 28th, where GrADS's months show them.
struct Decoded {
  // Taken relative to the folder that cftime_dates runs Python in.
  std::string path;
  // As in -t, counted from 1 with t2 included.
  int t1, t2, tdel;
  bool months;
};

// Runs Python once for all the files, passing five words for each, which the script takes off its
// argument list in groups of five. The result is one flat list without a mark where a file ends,
// so a caller has to know from t1, t2 and tdel how many dates belong to each. The files must have
// a time variable with units; without a calendar attribute they are decoded in the standard
// calendar.
std::vector<std::string> cftime_dates(const std::vector<Decoded>& files, const std::string& dir) {
  // The same interpreter that the calling test probes for the two modules; a change here has to be
  // made there as well.
  const char* python = "/usr/bin/python3";
  // The slice turns steps counted from 1 into indices from 0 with an open end: 1, 100, 30 takes
  // indices 0, 30, 60 and 90, which are steps 1, 31, 61 and 91. Minutes are printed only when they
  // are not zero, as GrADS does, so that the texts can be compared as they are.
  std::vector<std::string> args = {
      "-c",
      "import sys, cftime, netCDF4\n"
      "for path, t1, t2, tdel, months in zip(*[iter(sys.argv[1:])] * 5):\n"
      "    with netCDF4.Dataset(path) as ds:\n"
      "        t = ds['time']\n"
      "        dates = cftime.num2date(t[:], t.units, getattr(t, 'calendar', 'standard'))\n"
      "    for d in dates[int(t1) - 1:int(t2):int(tdel)]:\n"
      "        day = min(d.day, 28) if months == '1' else d.day\n"
      "        hour = '%02d' % d.hour + (':%02d' % d.minute if d.minute else '')\n"
      "        month = 'JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC'[3 * d.month - 3:3 * d.month]\n"
      "        print('%sZ%02d%s%04d' % (hour, day, month, d.year))\n"};
  for (const Decoded& f : files) {
    // The five words have to keep the order in which the script names them: path, t1, t2, tdel,
    // months. The last is compared with the text '1'.
    args.insert(args.end(), {f.path, std::to_string(f.t1), std::to_string(f.t2),
                             std::to_string(f.tdel), f.months ? "1" : "0"});
  }
  const auto r = run(python, args, dir);
  // An EXPECT, because an ASSERT can return only from a function without a result. After a failure
  // the list is short or empty, and the caller's check of the sizes has to catch that.
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> dates;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) dates.push_back(line);
  return dates;
}

// GrADS, from another folder, shows every step of a model calendar (360-day, 365-day, 366-day,
// Julian) on the date cftime decodes from the file: months in their own month, other steps on
// their own day and time, and steps on whole minutes of seconds apart on their minutes.
TEST(Dates, GradsShowsModelCalendarsAsCftimeDecodesThem) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  // Imports both modules that cftime_dates needs, so that a missing one shows here and not as a
  // failed decoding at the end.
  if (run("/usr/bin/python3", {"-c", "import cftime, netCDF4"}, ".").status != 0) {
    const char* ci = std::getenv("CI");
    // Under CI=true the failure is recorded before the skip, and a test with a recorded failure
    // counts as failed even though it then skips. The pointer is checked first because getenv
    // gives null for a variable that is not set.
    if (ci && std::string(ci) == "true") ADD_FAILURE() << "cftime for Python is not installed";
    GTEST_SKIP() << "cftime for Python is not installed";
  }
  const struct {
    SeriesFile file;
    std::vector<std::string> options;
    int t1, t2, tdel;
    // Set for steps that come out monthly, including daily ones read 30 apart in a 360-day
    // calendar. It moves cftime's days 29 to 31 to the 28th: times from 29.5 in steps of 30 fall
    // on day 30 at 12:00 and are expected as 12Z28.
    bool months;
  } cases[] = {
      {{testing::evenly(15, 30, 24), "days since 2000-01-01", "360_day"}, {}, 1, 24, 1, true},
      {{testing::evenly(29.5, 30, 14), "days since 1999-01-01", "360_day"}, {}, 1, 14, 1, true},
      {{testing::evenly(0, 1, 100), "days since 2000-01-01", "360_day"},
       {"-t", "1,100,30"},
       1,
       100,
       30,
       true},
      {{testing::evenly(15, 30, 36), "days since 2000-01-01", "360_day"},
       {"-t", "3,36,12"},
       3,
       36,
       12,
       true},
      {{testing::evenly(0, 1, 28), "days since 2000-02-01", "360_day"}, {}, 1, 28, 1, false},
      {{testing::evenly(0, 1, 70), "days since 2000-01-01", "noleap"},
       {"-t", "50,70,1"},
       50,
       70,
       1,
       false},
      {{testing::evenly(0, 1, 120), "days since 1951-12-01", "julian"}, {}, 1, 120, 1, false},
      {{{15, 46, 75, 106}, "days since 1900-01-01", "julian"}, {}, 1, 4, 1, true},
      {{testing::evenly(0, 0.25, 40), "days since 2000-02-25", "366_day"}, {}, 1, 40, 1, false},
      {{{15, 46, 75, 106, 136, 167, 197, 228, 259, 289, 320, 350},
        "days since 2001-01-01",
        "all_leap"},
       {},
       1,
       12,
       1,
       true},
      {{testing::evenly(0, 30, 9), "seconds since 2000-01-01 23:58"},
       {"-t", "1,9,2"},
       1,
       9,
       2,
       false},
  };
  // Shared by all the cases, unlike in the tests above, because the inputs have to be still there
  // when cftime_dates reads them together after the loop. The numbered names in0, in1 and so on
  // keep the cases from overwriting each other.
  TempDir dir;
  std::vector<Decoded> files;
  std::vector<std::string> shown;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const auto& c = cases[n];
    const std::string name = "in" + std::to_string(n);
    write_series(dir / (name + ".nc"), c.file);
    std::vector<std::string> args = c.options;
    // Gives each case its own output name; the descriptor takes its name from it, so in0.dat goes
    // with the in0.ctl that the script opens.
    args.insert(args.end(), {"-o", name + ".dat", name + ".nc"});
    const auto converted = run_kelvora(args, dir.path());
    ASSERT_EQ(converted.status, 0) << join(args) << ": " << converted.err;
    // Added in the order of the cases, the same order in which shown is filled, since the two
    // lists are later compared position by position.
    files.push_back({name + ".nc", c.t1, c.t2, c.tdel, c.months});
    std::ostringstream script;
    script << "function main(args)\n'open " << dir / (name + ".ctl") << "'\n";
    // k is the step in the data set and t only counts how many there are: 1, 100, 30 gives k from
    // 1 to 4.
    for (int t = c.t1, k = 1; t <= c.t2; t += c.tdel, ++k)
      script << "'set t " << k << "'\n'q time'\nsay 'shown ' subwrd(result,3)\n";
    script << "'quit'\n";
    TempDir elsewhere;
    testing::write_text(elsewhere / "probe.gs", script.str());
    const auto r = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      // The calendar's name is put in front so that a mismatch tells which kind of file it came
      // from; 6 is the length of "shown " with its space. A case without a calendar gets just the
      // space, here and in the decoded list alike.
      if (line.starts_with("shown ")) shown.push_back(c.file.calendar + " " + line.substr(6));
    }
  }
  // Decodes everything in one run, after all the conversions, from the inputs and not from
  // anything the program wrote.
  std::vector<std::string> decoded = cftime_dates(files, dir.path());
  std::size_t at = 0;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const auto& c = cases[n];
    // Walks the flat list with the same step counts that cftime_dates was given, to put each date
    // under its own calendar. The bound on `at` matters when Python failed and printed too few
    // lines; the size check below then reports it.
    for (int t = c.t1; t <= c.t2 && at < decoded.size(); t += c.tdel)
      decoded[at] = c.file.calendar + " " + decoded[at], ++at;
  }
  // Must stop the test when it fails, since the loop after it indexes both lists by the length of
  // the first.
  ASSERT_EQ(shown.size(), decoded.size());
  for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k], decoded[k]) << "step " << k;
}

// A data set has one time axis: inputs with other dates end the run.
TEST(Dates, InputsMustShareTheirDates) {
  TempDir dir;
  // The second file has a further year, which the -t 1,24,1 below leaves unread: over the steps
  // read the two files agree, and that is enough for them to go into one data set.
  write_series(dir / "a.nc", {mid_months(24)});
  write_series(dir / "b.nc", {mid_months(36)});
  const auto same = run_kelvora({"-t", "1,24,1", "a.nc", "b.nc"}, dir.path());
  EXPECT_EQ(same.status, 0) << same.err;
  // Steps of 31 days from 1 January 1958 drift through the months, to 1 February, 4 March and
  // finally, 713 days on, 15 December 1959. Each still falls in the month after the one before, so
  // the axis counts as monthly but on other days than that of a.nc.
  write_series(dir / "c.nc", {testing::evenly(0, 31, 24)});
  const auto other = run_kelvora({"-t", "1,24,1", "a.nc", "c.nc"}, dir.path());
  // The field has the same name in both files, so the program tries to join them as a series or as
  // members of an ensemble, and the message explains why neither fits.
  EXPECT_EQ(other.status, 3);
  EXPECT_EQ(other.err,
            "kelvora: a.nc: its dates (1958-01-16 00:00 to 1959-12-16 00:00) do not follow those "
            "of c.nc (1958-01-01 00:00 to 1959-12-15 00:00): they overlap; the files of one "
            "variable make a series when each starts one step after the one before ends, and the "
            "members of a lagged ensemble when each starts a whole number of steps after the "
            "first and before those before it end, else convert them in separate runs\n");
  // Variables of other names keep their own series, which must have the data set's dates.
  write_series(dir / "d.nc", {testing::evenly(0, 31, 24)}, "other");
  // The same dates as in c.nc, but under another variable name: joining the files is then out of
  // the question, and the refusal is about the one time axis instead.
  const auto named = run_kelvora({"-t", "1,24,1", "a.nc", "d.nc"}, dir.path());
  EXPECT_EQ(named.status, 3);
  EXPECT_EQ(named.err,
            "kelvora: d.nc: its dates (24 steps from 1958-01-01 00:00 to 1959-12-15 00:00, "
            "every 1mo) are not those of a.nc; a data set has one time axis: convert them "
            "in separate runs\n");
  // The same ends and steps, one monthly mean a day later between them.
  std::vector<double> later = mid_months(24);
  // Moves the fifth step from 16 to 17 May 1958. First date, last date, count and spacing all read
  // as before, so only a comparison step by step can tell the two axes apart.
  later[4] += 1;
  write_series(dir / "f.nc", {later});
  const auto between = run_kelvora({"-t", "1,24,1", "a.nc", "f.nc"}, dir.path());
  EXPECT_EQ(between.status, 3);
  EXPECT_EQ(between.err,
            "kelvora: f.nc: its dates (24 steps from 1958-01-16 00:00 to 1959-12-16 00:00, "
            "every 1mo) are not those of a.nc; a data set has one time axis: convert them "
            "in separate runs\n");
  // The same, never written after the steps read: its dates end there.
  later.push_back(NC_FILL_DOUBLE);
  // Still has the shifted May step, and now a 25th that was never written. The steps read end
  // before that one, so the refusal is again for the dates, with the message counting 25 steps and
  // describing the first 24.
  write_series(dir / "e.nc", {later});
  const auto partly = run_kelvora({"-t", "1,24,1", "a.nc", "e.nc"}, dir.path());
  EXPECT_EQ(partly.status, 3);
  EXPECT_EQ(partly.err,
            "kelvora: e.nc: its dates (25 steps, the first 24 from 1958-01-16 00:00 to 1959-12-16 "
            "00:00, every 1mo) are not those of a.nc; a data set has one time axis: convert them "
            "in separate runs\n");
}

// The files of a series in which a time dates nothing: the last may end at it after the steps read,
// as a file written up to there; any other file's dates, which the next must follow, may not. The
// line names the file that holds it.
TEST(Dates, SeriesEndAtTheirLastFilesFault) {
  // Four files of the same variable: a.nc holds days 0 to 2 and b.nc goes on with 3 and 4 before
  // its NaN, while c.nc has the NaN at its end and d.nc would follow it. The same kind of time is
  // thus met once in the last file of a series and once in an earlier one.
  TempDir dir;
  const double nan = std::nan("");
  write_series(dir / "a.nc", {{0, 1, 2}});
  write_series(dir / "b.nc", {{3, 4, nan}});
  write_series(dir / "c.nc", {{0, 1, nan}});
  write_series(dir / "d.nc", {{3, 4, 5}});
  // The step is counted within the file, so it is 3 even where the series as a whole would call it
  // step 6.
  const std::string b_fault =
      "kelvora: b.nc: its time coordinate \"time\" holds NaN at step 3, which is no time\n";
  // Five steps are the three of a.nc and the two dated ones of b.nc, which stops just short of the
  // NaN. The files are named in reverse on purpose of the check: the TDEF line must start at 1
  // January 1958, so their dates set the order and not the command line.
  const auto before = run_kelvora({"-t", "1,5,1", "b.nc", "a.nc"}, dir.path());
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(line_of(read_file(dir / "oskcoads.ctl"), "TDEF"),
            "TDEF    5 LINEAR 00:00Z01jan1958 1dy");
  EXPECT_TRUE(
      testing::refused(run_kelvora({"-t", "1,6,1", "a.nc", "b.nc"}, dir.path()), 3, b_fault));
  // Without -t all the stored steps are wanted, and so the NaN is reached just as with -t 1,6,1.
  EXPECT_TRUE(testing::refused(run_kelvora({"a.nc", "b.nc"}, dir.path()), 3, b_fault));
  // Only steps 1 and 2 are asked for, both of them dated in c.nc. The run is refused all the same,
  // because d.nc comes after that file and its place depends on where c.nc ends.
  EXPECT_TRUE(testing::refused(
      run_kelvora({"-t", "1,2,1", "c.nc", "d.nc"}, dir.path()), 3,
      "kelvora: c.nc: its time coordinate \"time\" holds NaN at step 3, which is no time\n"));
}

// Steps apart with -t, into a file (each input read whole) and into a pipe (time by time): a
// progress line for each step read, none for those between. The two files of one variable on the
// same dates are its members, one after the other.
TEST(Dates, StridedStepsHaveAProgressLineEach) {
  TempDir dir;
  // The two files are alike in dates and values; only the file name in the progress lines tells
  // them apart.
  write_series(dir / "a.nc", {mid_months(12)});
  write_series(dir / "b.nc", {mid_months(12)});
  // The progress lines expected, built in the order of reading: all the steps of a.nc, then all
  // those of b.nc.
  std::string strided;
  for (const char* name : {"a.nc", "b.nc"}) {
    // What -t 2,9,3 selects: from 2 by 3, ending with 8 because the next, 11, lies past 9.
    for (const int t : {2, 5, 8})
      strided += std::string(" [] reading ") + name + " for time step " + std::to_string(t) + "\n";
  }
  // The two outputs take different ways of reading, yet the same text is expected from both.
  for (const std::string output : {"x.dat", "/dev/null"}) {
    const auto r =
        run_kelvora({"-v", "-t", "2,9,3", "-o", output, "-c", "x.ctl", "a.nc", "b.nc"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The blank line in front of the expected text is part of the check: the progress lines have
    // to follow it directly and end the output, so a line for a step in between, or anything
    // printed after them, would fail.
    EXPECT_TRUE(r.out.ends_with("\n\n" + strided)) << output << ": " << r.out;
  }
}

// A file may declare more time steps than it holds, or than any file could: its coordinate is
// read a block at a time and ends at its first step never written, so that a tiny file declaring
// 2^27 steps ends the run at once. More steps than an int counts are refused unread.
TEST(Dates, DeclaredStepsCostNothingUnread) {
  // The first count is 2^27, which fits an int, so the coordinate is looked at and found unwritten
  // at step 1. The second is 2^31, one more than the largest int, and is refused on the
  // dimension's length alone.
  const struct {
    const char* steps;
    std::string error;
  } cases[] = {
      {"134217728",
       "its time coordinate \"time\" holds its fill value 9.96921e+36 at step 1: the step was "
       "never written"},
      {"2147483648",
       "its time dimension \"time\" has 2147483648 steps, more than the 2147483647 that kelvora "
       "counts"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The data section gives no values for time or var, which leaves both unwritten. With chunked
    // storage in the netCDF-4 format unwritten chunks take no room, so the file stays small,
    // although 2^27 times as doubles would fill 1 GiB.
    testing::make_cdl(testing::fill_in(R"(netcdf in {
dimensions:
  time = $steps ;
  lat = 2 ;
  lon = 4 ;
variables:
  double time(time) ;
    time:units = "days since 1958-01-01" ;
    time:_ChunkSizes = 1024 ;
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  float var(time, lat, lon) ;
    var:_ChunkSizes = 1, 2, 4 ;
  :_Format = "netCDF-4" ;
data:
  lat = -10, 10 ;
  lon = 0, 90, 180, 270 ;
}
)",
                                       {{"steps", c.steps}}),
                      dir / "in.nc");
    // Reads the file as stored, by index and by month. The answer has to be the same for the
    // three, even though -t 1,3,1 and -m 1,3 ask for just three steps, because the time coordinate
    // already fails at the first of them or, for the larger count, at its dimension.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-t", "1,3,1"}, {"--time", "time", "-m", "1,3"}}) {
      std::vector<std::string> args = options;
      args.push_back("in.nc");
      EXPECT_TRUE(
          testing::refused(run_kelvora(args, dir.path()), 3, "kelvora: in.nc: " + c.error + "\n"))
          << c.steps << " " << join(args);
    }
  }
}

}  // namespace
}  // namespace kelvora
