// Reads the dates of an input's time coordinate: its units by UDUNITS-2, its calendar by CF.
#include "input/time_coordinate.h"

#include <netcdf.h>
#include <udunits2.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "input/attributes.h"
#include "input/time_units.h"
#include "model/failure.h"
#include "model/text.h"

namespace kelvora {
namespace {

// Values of the coordinate read at a time: a coordinate is read no further than its first value
// that dates nothing, such as the fill value of steps declared but never written.
constexpr std::size_t TIME_BLOCK = 4096;

// Minutes beyond any date of the years GrADS counts from any origin among them, so that a count
// past it is no date without being counted.
constexpr double MOST_MINUTES = 1e13;
constexpr double MOST_MONTHS = 1e6;

// A time within half a second of a whole minute is that minute, as the rounding of a coordinate's
// values leaves it; any further from one lies between two minutes, which GrADS cannot count.
constexpr double HALF_SECOND = 0.5;

// A time as GrADS counts it: a date to the minute, and the seconds past it where the time lies
// between two whole minutes (0 where it is one).
struct Moment {
  Date date;
  double seconds = 0;
};

// The time `seconds` (0 up to 61) past the minute `date` of `calendar`; nothing when the next
// minute that it rounds to is no date of the years GrADS counts.
std::optional<Moment> moment_at(const Date& date, double seconds, Calendar calendar) {
  if (seconds < HALF_SECOND) return Moment{date, 0};
  if (seconds < 60 - HALF_SECOND) return Moment{date, seconds};
  const auto next = add_minutes(date, 1, calendar);
  if (!next) return std::nullopt;
  return Moment{*next, 0};
}

struct UnitFree {
  void operator()(ut_unit* unit) const { ut_free(unit); }
};
using Unit = std::unique_ptr<ut_unit, UnitFree>;
struct ConverterFree {
  void operator()(cv_converter* converter) const { cv_free(converter); }
};
using Converter = std::unique_ptr<cv_converter, ConverterFree>;

// Seconds since 2001-01-01, UDUNITS-2's own encoding of a time, as a time in the standard
// calendar, which UDUNITS-2 decodes as Julian before 1582; nothing outside the years GrADS counts,
// where UDUNITS-2 would return what no calendar has.
std::optional<Moment> decoded(double encoded) {
  static const double first = ut_encode_time(FIRST_YEAR, 1, 1, 0, 0, 0);
  static const double end = ut_encode_time(LAST_YEAR + 1, 1, 1, 0, 0, 0);
  if (!(encoded >= first && encoded < end)) return std::nullopt;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0, resolution = 0;
  ut_decode_time(encoded, &year, &month, &day, &hour, &minute, &second, &resolution);
  const Date date{year, month, day, hour, minute};
  if (!is_date(date, Calendar::standard)) return std::nullopt;
  return moment_at(date, second, Calendar::standard);
}

// The origin of `units` as written, read as UDUNITS-2 reads it: a year, a month and a day (or
// eight digits), then perhaps a time of day and a zone, which is kept in `zone` (minutes east).
struct WrittenOrigin {
  long long year = 0, month = 1, day = 1, hour = 0, minute = 0;
  double second = 0;
  long long zone = 0;
};

// Reads digits at `at` as a number; false when there are none.
bool number_at(const std::string& text, std::size_t& at, long long& value) {
  const std::size_t start = at;
  value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 12)
    value = value * 10 + (text[at++] - '0');
  return at > start;
}

bool next_is(const std::string& text, std::size_t at, char c) {
  return at < text.size() && text[at] == c;
}

// The part after a `separator` and digits, when it is there.
void part_after(const std::string& text, std::size_t& at, char separator, long long& value) {
  std::size_t next = at + 1;
  if (next_is(text, at, separator) && number_at(text, next, value)) at = next;
}

// "+5:30", "-0800", "Z", "UTC": minutes east of UTC.
long long zone_at(const std::string& text, std::size_t at) {
  while (next_is(text, at, ' ')) ++at;
  if (!next_is(text, at, '+') && !next_is(text, at, '-')) return 0;
  const long long sign = text[at] == '-' ? -1 : 1;
  long long hours = 0, minutes = 0;
  ++at;
  const std::size_t start = at;
  if (!number_at(text, at, hours)) return 0;
  if (at - start == 4) minutes = hours % 100, hours /= 100;
  part_after(text, at, ':', minutes);
  return sign * (hours * 60 + minutes);
}

std::optional<WrittenOrigin> written_origin(const std::string& units) {
  const std::size_t since = units.find(" since ");
  std::size_t at = since + 7;
  while (next_is(units, at, ' ')) ++at;
  WrittenOrigin o;
  const bool negative = next_is(units, at, '-');
  if (negative) ++at;
  const std::size_t start = at;
  if (!number_at(units, at, o.year)) return std::nullopt;
  if (negative) o.year = -o.year;
  if (at - start == 8 && !next_is(units, at, '-'))
    o.day = o.year % 100, o.month = o.year / 100 % 100, o.year /= 10000;
  part_after(units, at, '-', o.month);
  part_after(units, at, '-', o.day);
  if (next_is(units, at, 't') || next_is(units, at, ' ')) {
    std::size_t time = at + 1;
    while (next_is(units, time, ' ')) ++time;
    if (number_at(units, time, o.hour)) {
      at = time;
      part_after(units, at, ':', o.minute);
      long long whole = 0, fraction = 0;
      if (next_is(units, at, ':') && number_at(units, ++at, whole)) o.second = double(whole);
      const std::size_t point = at;
      part_after(units, at, '.', fraction);
      if (at > point) o.second += double(fraction) / std::pow(10.0, double(at - point - 1));
    }
  }
  o.zone = zone_at(units, at);
  return o;
}

// Why the origin that `units` write is none of `calendar`, which UDUNITS-2 would read as another
// date ("1900-13-45" as 1900-01-01 03:00): "" when it is one. Year 0, which UDUNITS-2 reads as
// year 1, as climatologies write it, is one.
std::optional<Date> date_written(const WrittenOrigin& o, Calendar calendar) {
  if (o.year < 0 || o.year > LAST_YEAR || o.month > 12 || o.day > 31 || o.hour > 23 ||
      o.minute > 59 || o.second >= 61)
    return std::nullopt;
  const Date date{static_cast<int>(std::max(o.year, 1LL)), static_cast<int>(o.month),
                  static_cast<int>(o.day), static_cast<int>(o.hour), static_cast<int>(o.minute)};
  if (!is_date(date, calendar)) return std::nullopt;
  return date;
}

std::string origin_fault(const std::string& units, Calendar calendar) {
  const auto o = written_origin(units);
  if (!o) return "its time units \"" + units + "\" name no date";
  if (!date_written(*o, calendar))
    return "its time units \"" + units + "\" name no date of the years 1 to 9999";
  return "";
}

// The origin as written, for the calendars that UDUNITS-2 does not count, its zone taken off; its
// seconds past the minute are kept apart.
std::optional<Date> origin_in(const std::string& units, Calendar calendar, double& seconds) {
  const WrittenOrigin o = *written_origin(units);
  seconds = o.second;
  return add_minutes(*date_written(o, calendar), -o.zone, calendar);
}

// How the values of a time coordinate become dates.
struct TimeDecoder {
  Calendar calendar = Calendar::standard;
  Date origin;
  double origin_seconds = 0;  // past the origin's minute, for the other calendars
  Converter to_2001;          // to UDUNITS-2's encoding, for the standard calendar
  bool months = false, years = false;
  double minutes_a_unit = 0;  // for the other calendars; 0 where UDUNITS-2 knows no such unit

  // The time of `value`; nothing when it is none of the years GrADS counts.
  std::optional<Moment> date_of(double value) const {
    if ((months || years) && value == std::floor(value)) {
      if (!(std::fabs(value) <= MOST_MONTHS)) return std::nullopt;
      const auto date =
          add_months(origin, static_cast<long long>(value) * (years ? 12 : 1), calendar);
      if (!date) return std::nullopt;
      return moment_at(*date, origin_seconds, calendar);
    }
    if (calendar == Calendar::standard) return decoded(cv_convert_double(to_2001.get(), value));
    const double minutes = value * minutes_a_unit + origin_seconds / 60;
    if (!(std::fabs(minutes) <= MOST_MINUTES)) return std::nullopt;
    const double whole = std::floor(minutes);
    const auto date = add_minutes(origin, static_cast<long long>(whole), calendar);
    if (!date) return std::nullopt;
    return moment_at(*date, (minutes - whole) * 60, calendar);
  }
};

// What one unit of `units` is in minutes, as UDUNITS-2 counts it (a mean month or year where the
// unit is one); 0 when it is none of time.
double minutes_in(ut_system* system, const std::string& units) {
  const Unit unit(ut_parse(system, units.substr(0, units.find(" since ")).c_str(), UT_ASCII));
  const Unit minute(ut_get_unit_by_name(system, "minute"));
  const Converter to_minutes(unit && minute ? ut_get_converter(unit.get(), minute.get()) : nullptr);
  return to_minutes ? cv_convert_double(to_minutes.get(), 1.0) : 0;
}

// `units` as UDUNITS-2 reads them: the units are read in lower case, but UDUNITS-2 takes the
// ISO 8601 separator of a date and its time ("2000-01-01T06:00:00") only as a capital.
std::string udunits_spelling(std::string units) {
  for (std::size_t at = units.find(" since "); at != std::string::npos && at + 1 < units.size();
       at = units.find('t', at + 1)) {
    if (units[at] == 't' && std::isdigit(static_cast<unsigned char>(units[at - 1])) &&
        std::isdigit(static_cast<unsigned char>(units[at + 1])))
      units[at] = 'T';
  }
  return units;
}

// The decoder of `units` in `calendar`, or why there is none.
std::string make_decoder(const std::string& units, Calendar calendar, TimeDecoder& decoder) {
  ut_system* system = time_unit_system();
  const Unit unit(system ? ut_parse(system, udunits_spelling(units).c_str(), UT_ASCII) : nullptr);
  const Unit second(system ? ut_get_unit_by_name(system, "second") : nullptr);
  const Unit since_2001(
      second ? ut_offset_by_time(second.get(), ut_encode_time(2001, 1, 1, 0, 0, 0)) : nullptr);
  decoder.to_2001.reset(unit && since_2001 ? ut_get_converter(unit.get(), since_2001.get())
                                           : nullptr);
  if (!decoder.to_2001) return "UDUNITS-2 cannot read its time units \"" + units + "\"";
  if (std::string fault = origin_fault(units, calendar); !fault.empty()) return fault;
  decoder.calendar = calendar;
  const std::string word = units.substr(0, units.find(' '));
  decoder.months = word.starts_with("mon"), decoder.years = word.starts_with("y");
  decoder.minutes_a_unit = decoder.months || decoder.years ? 0 : minutes_in(system, units);
  if (calendar != Calendar::standard && !decoder.months && !decoder.years &&
      !(decoder.minutes_a_unit > 0))
    return "UDUNITS-2 cannot read its time units \"" + units + "\"";
  std::optional<Date> origin;
  if (calendar != Calendar::standard) {
    origin = origin_in(units, calendar, decoder.origin_seconds);
  } else if (const auto moment = decoded(cv_convert_double(decoder.to_2001.get(), 0.0))) {
    origin = moment->date;
  }
  if (!origin) return "its time units \"" + units + "\" name no date of the years 1 to 9999";
  decoder.origin = *origin;
  return "";
}

// The value that a never written step of the coordinate holds, and its missing values.
std::vector<double> markers_of(int ncid, int varid) {
  std::vector<double> markers;
  for (const char* name : {"_FillValue", "missing_value"}) {
    std::size_t length = 0;
    if (nc_inq_attlen(ncid, varid, name, &length) != NC_NOERR || length == 0) continue;
    std::vector<double> values(length);
    if (nc_get_att_double(ncid, varid, name, values.data()) == NC_NOERR)
      markers.insert(markers.end(), values.begin(), values.end());
  }
  nc_type type = NC_NAT;
  if (nc_inq_attlen(ncid, varid, "_FillValue", nullptr) == NC_NOERR ||
      nc_inq_vartype(ncid, varid, &type) != NC_NOERR)
    return markers;
  // Without the attribute, the library's default fill of the type.
  const struct {
    nc_type type;
    double fill;
  } defaults[] = {{NC_BYTE, NC_FILL_BYTE},
                  {NC_SHORT, NC_FILL_SHORT},
                  {NC_INT, NC_FILL_INT},
                  {NC_FLOAT, NC_FILL_FLOAT},
                  {NC_DOUBLE, NC_FILL_DOUBLE},
                  {NC_UBYTE, NC_FILL_UBYTE},
                  {NC_USHORT, NC_FILL_USHORT},
                  {NC_UINT, NC_FILL_UINT},
                  {NC_INT64, double(NC_FILL_INT64)},
                  {NC_UINT64, double(NC_FILL_UINT64)}};
  for (const auto& d : defaults) {
    if (d.type == type) markers.push_back(d.fill);
  }
  return markers;
}

// The date of a value, or what the value is and why it dates nothing (as "holds <what> at step
// N<why>").
struct DatedValue {
  std::optional<Moment> moment;
  std::string what, why;
};

DatedValue dated(double value, const std::vector<double>& markers, const TimeDecoder& d,
                 const std::string& units) {
  for (const double marker : markers) {
    if (value == marker)
      return {std::nullopt, format("its fill value %g", value), ": the step was never written"};
  }
  if (std::isnan(value)) return {std::nullopt, "NaN", ", which is no time"};
  DatedValue v{d.date_of(value), "", ""};
  if (!v.moment) {
    v.what = format("%g", value);
    v.why = format(": %g %s is no date of the years 1 to 9999", value, units.c_str());
  }
  return v;
}

struct Coordinate {
  int ncid = -1, varid = -1;
  std::string name;
  std::size_t steps = 0;
  bool scalar = false;  // a variable of no dimension, which dates a field without time
};

// What the dates of a coordinate are read with, a value at a time.
struct DateReading {
  const Coordinate& c;
  const TimeDecoder& decoder;
  const std::string& units;
  std::vector<double> markers;

  // Adds the date of `value`, at `step` (from 1), to the axis; false, the axis told why, when it
  // dates nothing, which ends the reading.
  bool add(double value, int step, TimeAxis& axis) const {
    if ((decoder.months || decoder.years) && value != std::floor(value) && std::isfinite(value)) {
      axis.dates.clear(), axis.between_minutes.clear();
      axis.unknown =
          "its time units \"" + units + "\" count months or years that are no whole ones";
      return false;
    }
    const DatedValue v = dated(value, markers, decoder, units);
    if (!v.moment) {
      axis.fault = "its time coordinate \"" + c.name + "\" holds " + v.what +
                   format(" at step %d", step) + v.why;
      axis.fault_step = step;
      return false;
    }
    axis.dates.push_back(v.moment->date);
    if (v.moment->seconds > 0) axis.between_minutes.push_back({step, v.moment->seconds});
    return true;
  }
};

// Reads `count` values of the coordinate from `first` (from 0).
void read_values(const Coordinate& c, std::size_t first, std::size_t count, double* values,
                 const std::string& path) {
  const int status = c.scalar ? nc_get_var_double(c.ncid, c.varid, values)
                              : nc_get_vara_double(c.ncid, c.varid, &first, &count, values);
  if (status != NC_NOERR)
    throw Failure::input("nc_get_var_double", path, "cannot read the time coordinate");
}

// Reads the coordinate a block at a time into the axis's dates, up to its first fault: a
// coordinate declared far longer than it was written ends at its first fill value, unread beyond.
void read_dates(const DateReading& reading, const std::string& path, TimeAxis& axis) {
  const Coordinate& c = reading.c;
  std::vector<double> block(std::min(c.steps, TIME_BLOCK));
  for (std::size_t first = 0; first < c.steps; first += block.size()) {
    const std::size_t count = std::min(block.size(), c.steps - first);
    read_values(c, first, count, block.data(), path);
    for (std::size_t k = 0; k < count; ++k) {
      if (!reading.add(block[k], static_cast<int>(first + k + 1), axis)) return;
    }
  }
}

// The dates of coordinate `c`, where its units and calendar can be read.
void read_coordinate(const Coordinate& c, const std::string& path, TimeAxis& axis) {
  const std::string units = lower_text_attribute(c.ncid, c.varid, "units");
  if (units.find(" since ") == std::string::npos) return;
  axis.climatology_attribute = nc_inq_attid(c.ncid, c.varid, "climatology", nullptr) == NC_NOERR;
  axis.calendar_name = lower_text_attribute(c.ncid, c.varid, "calendar");
  if (axis.calendar_name.empty()) axis.calendar_name = "standard";
  const auto calendar = calendar_of(axis.calendar_name);
  if (!calendar) {
    axis.unknown = "its calendar \"" + axis.calendar_name + "\" is none kelvora reads";
    return;
  }
  TimeDecoder decoder;
  axis.unknown = make_decoder(units, *calendar, decoder);
  if (!axis.unknown.empty()) return;
  axis.calendar = *calendar;
  axis.origin = decoder.origin;
  read_dates({c, decoder, units, markers_of(c.ncid, c.varid)}, path, axis);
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

// The coordinate variable of the dimension, if there is one of its name over it alone.
bool find_coordinate(int ncid, int time_dim, Coordinate& c) {
  char name[NC_MAX_NAME + 1] = {};
  int ndims = 0, dim = -1;
  if (nc_inq_dim(ncid, time_dim, name, &c.steps) != NC_NOERR) return false;
  c.ncid = ncid, c.name = name;
  return nc_inq_varid(ncid, name, &c.varid) == NC_NOERR &&
         nc_inq_varndims(ncid, c.varid, &ndims) == NC_NOERR && ndims == 1 &&
         nc_inq_vardimid(ncid, c.varid, &dim) == NC_NOERR && dim == time_dim;
}

}  // namespace

TimeAxis read_time_axis(int ncid, int time_dim, const std::string& path, int data_var) {
  TimeAxis axis;
  if (time_dim < 0) {
    char name[NC_MAX_NAME + 1] = {};
    if (const int varid = scalar_time(ncid, data_var);
        varid != -1 && nc_inq_varname(ncid, varid, name) == NC_NOERR)
      read_coordinate({ncid, varid, name, 1, true}, path, axis);
    return axis;
  }
  Coordinate c;
  const bool coordinate = find_coordinate(ncid, time_dim, c);
  if (c.ncid < 0) return axis;
  if (c.steps > static_cast<std::size_t>(INT_MAX)) {
    throw Failure::input("kelvora", path,
                         format("its time dimension \"%s\" has %zu steps, more than the %d that "
                                "kelvora counts",
                                c.name.c_str(), c.steps, INT_MAX));
  }
  axis.steps = static_cast<int>(c.steps);
  axis.timeless = false;
  if (coordinate) read_coordinate(c, path, axis);
  return axis;
}

}  // namespace kelvora
