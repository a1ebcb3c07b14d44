// Reads the dates of an input's time coordinate: its units by UDUNITS-2, its calendar by CF.
#include "input/time_coordinate.h"

#include <netcdf.h>
#include <udunits2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "input/attributes.h"
#include "model/failure.h"
#include "model/text.h"

namespace kelvora {
namespace {

// UDUNITS-2's unit database, read once, its messages kept off standard error.
ut_system* unit_system() {
  static ut_system* const system = [] {
    ut_set_error_message_handler(ut_ignore);
    return ut_read_xml(nullptr);
  }();
  return system;
}

struct UnitFree {
  void operator()(ut_unit* unit) const { ut_free(unit); }
};
using Unit = std::unique_ptr<ut_unit, UnitFree>;
struct ConverterFree {
  void operator()(cv_converter* converter) const { cv_free(converter); }
};
using Converter = std::unique_ptr<cv_converter, ConverterFree>;


// Seconds since 2001-01-01, UDUNITS-2's own encoding of a time, as a date in the (mixed
// Gregorian) standard calendar.
Date decoded(double encoded) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0, resolution = 0;
  ut_decode_time(encoded, &year, &month, &day, &hour, &minute, &second, &resolution);
  Date date{year, month, day, hour, minute};
  if (second >= 59.5) date = add_minutes(date, 1, Calendar::standard);  // rounded to the minute
  return date;
}

// What one unit of the axis is in minutes, for calendars that UDUNITS-2 does not know; 0 for
// months and years, which count calendar months.
double minutes_a_unit(const std::string& units) {
  const std::string word = units.substr(0, units.find(' '));
  if (word.starts_with("min")) return 1;
  if (word.starts_with("h")) return 60;
  if (word.starts_with("d")) return 24 * 60;
  if (word.starts_with("s")) return 1.0 / 60;
  return 0;
}

// The dates of `values` counted in `units` from `origin`. Months and years are calendar months
// and years where the counts are whole (UDUNITS-2 would count a mean month of 30.44 days).
std::vector<Date> dates_of(const std::vector<double>& values, const std::string& units,
                           const Date& origin, Calendar calendar, const cv_converter* to_2001,
                           std::string& unknown) {
  std::vector<Date> dates;
  const std::string word = units.substr(0, units.find(' '));
  const bool months = word.starts_with("mon"), years = word.starts_with("y");
  for (const double v : values) {
    if ((months || years) && v == std::floor(v)) {
      dates.push_back(add_months(origin, static_cast<long long>(v) * (years ? 12 : 1)));
    } else if (calendar == Calendar::standard && !months && !years) {
      dates.push_back(decoded(cv_convert_double(to_2001, v)));
    } else if (minutes_a_unit(units) > 0) {
      dates.push_back(add_minutes(origin, std::llround(v * minutes_a_unit(units)), calendar));
    } else {
      unknown = "its time units \"" + units + "\" count months or years that are no whole ones";
      return {};
    }
  }
  return dates;
}

// The dates of the coordinate variable `varid` of `steps` steps, where its units and calendar can
// be read.
void read_dates(int ncid, int varid, std::size_t steps, const std::string& path, TimeAxis& axis) {
  const std::string units = lower_text_attribute(ncid, varid, "units");
  if (units.find(" since ") == std::string::npos) return;
  axis.climatology_attribute = nc_inq_attid(ncid, varid, "climatology", nullptr) == NC_NOERR;
  axis.calendar_name = lower_text_attribute(ncid, varid, "calendar");
  if (axis.calendar_name.empty()) axis.calendar_name = "standard";
  const auto calendar = calendar_of(axis.calendar_name);
  ut_system* system = unit_system();
  const Unit unit(system ? ut_parse(system, units.c_str(), UT_ASCII) : nullptr);
  const Unit second(system ? ut_get_unit_by_name(system, "second") : nullptr);
  const Unit since_2001(
      second ? ut_offset_by_time(second.get(), ut_encode_time(2001, 1, 1, 0, 0, 0)) : nullptr);
  const Converter to_2001(unit && since_2001 ? ut_get_converter(unit.get(), since_2001.get())
                                             : nullptr);
  if (!to_2001 || !calendar) {
    axis.unknown = !calendar ? "its calendar \"" + axis.calendar_name + "\" is none kelvora reads"
                             : "UDUNITS-2 cannot read its time units \"" + units + "\"";
    return;
  }
  axis.calendar = *calendar;
  axis.origin = decoded(cv_convert_double(to_2001.get(), 0.0));
  std::vector<double> values(steps);
  if (steps > 0 && nc_get_var_double(ncid, varid, values.data()) != NC_NOERR)
    throw Failure::input("nc_get_var_double", path, "cannot read the time coordinate");
  axis.dates = dates_of(values, units, axis.origin, axis.calendar, to_2001.get(), axis.unknown);
}

// The scalar time coordinate of `data_var`: a variable of no dimensions named in its
// `coordinates` attribute, or named "time"; -1 when there is none.
int scalar_time(int ncid, int data_var) {
  std::vector<std::string> names;
  const std::string listed = data_var < 0 ? "" : text_attribute(ncid, data_var, "coordinates");
  for (std::size_t at = 0; at < listed.size();) {
    const std::size_t start = listed.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(listed.find(' ', start), listed.size());
    names.push_back(listed.substr(start, end - start));
    at = end;
  }
  names.push_back("time");
  for (const std::string& name : names) {
    int varid = -1, ndims = -1;
    if (nc_inq_varid(ncid, name.c_str(), &varid) == NC_NOERR &&
        nc_inq_varndims(ncid, varid, &ndims) == NC_NOERR && ndims == 0 &&
        lower_text_attribute(ncid, varid, "units").find(" since ") != std::string::npos)
      return varid;
  }
  return -1;
}

}  // namespace

TimeAxis read_time_axis(int ncid, int time_dim, const std::string& path, int data_var) {
  TimeAxis axis;
  if (time_dim < 0) {
    if (const int varid = scalar_time(ncid, data_var); varid != -1)
      read_dates(ncid, varid, 1, path, axis);
    return axis;
  }
  std::size_t steps = 0;
  char name[NC_MAX_NAME + 1] = {};
  if (nc_inq_dim(ncid, time_dim, name, &steps) != NC_NOERR) return axis;
  axis.steps = static_cast<int>(steps);
  axis.timeless = false;
  int varid = -1, ndims = 0, dim = -1;
  if (nc_inq_varid(ncid, name, &varid) != NC_NOERR ||
      nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != 1 ||
      nc_inq_vardimid(ncid, varid, &dim) != NC_NOERR || dim != time_dim)
    return axis;
  read_dates(ncid, varid, steps, path, axis);
  return axis;
}

}  // namespace kelvora
