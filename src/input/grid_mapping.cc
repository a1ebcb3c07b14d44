// Reads a CF grid mapping and puts it into PROJ's words, one CF mapping at a time.
#include "input/grid_mapping.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "input/attributes.h"
#include "model/text.h"

namespace kelvora {
namespace {

// Whatever the projection: degrees in, the native coordinates out.
constexpr char FROM_DEGREES[] = "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad";

bool is_number_type(nc_type type) {
  return type == NC_BYTE || type == NC_UBYTE || type == NC_SHORT || type == NC_USHORT ||
         type == NC_INT || type == NC_UINT || type == NC_INT64 || type == NC_UINT64 ||
         type == NC_FLOAT || type == NC_DOUBLE;
}

// Every numeric attribute of the mapping variable, in the file's order.
std::vector<std::pair<std::string, std::vector<double>>> numbers_of(int ncid, int varid) {
  std::vector<std::pair<std::string, std::vector<double>>> numbers;
  int count = 0;
  if (nc_inq_varnatts(ncid, varid, &count) != NC_NOERR) return numbers;
  for (int k = 0; k < count; ++k) {
    char name[NC_MAX_NAME + 1] = {};
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_attname(ncid, varid, k, name) != NC_NOERR ||
        nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR || !is_number_type(type) ||
        length == 0)
      continue;
    std::vector<double> values(length);
    if (nc_get_att_double(ncid, varid, name, values.data()) == NC_NOERR)
      numbers.emplace_back(name, std::move(values));
  }
  return numbers;
}

// What each parameter that places the points may be, beyond which it places none GrADS can show
// (a central meridian of 1e308, a pole beyond 90 degrees, an earth of 1e308 m): longitudes in
// either convention, latitudes, lengths in metres of the earth and of a satellite's height,
// offsets, scales and angles.
struct Range {
  const char* what;
  double low, high;
};
constexpr Range LONGITUDE{"longitude from -360 to 360", -360, 360};
constexpr Range LATITUDE{"latitude from -90 to 90", -90, 90};
constexpr Range LENGTH{"length from 1000 m to 1e+09 m", 1e3, 1e9};
constexpr Range OFFSET{"offset from -1e+09 m to 1e+09 m", -1e9, 1e9};
constexpr Range SCALE{"scale above 0 up to 10", 1e-9, 10};
const std::pair<const char*, Range> PARAMETER_RANGES[] = {
    {"longitude_of_central_meridian", LONGITUDE},
    {"longitude_of_projection_origin", LONGITUDE},
    {"straight_vertical_longitude_from_pole", LONGITUDE},
    {"grid_north_pole_longitude", LONGITUDE},
    {"north_pole_grid_longitude", LONGITUDE},
    {"azimuth_of_central_line", LONGITUDE},
    {"latitude_of_projection_origin", LATITUDE},
    {"standard_parallel", LATITUDE},
    {"grid_north_pole_latitude", LATITUDE},
    {"earth_radius", LENGTH},
    {"semi_major_axis", LENGTH},
    {"semi_minor_axis", LENGTH},
    {"perspective_point_height", LENGTH},
    {"inverse_flattening", {"number from 0 to 1e+09", 0, 1e9}},
    {"false_easting", OFFSET},
    {"false_northing", OFFSET},
    {"scale_factor_at_projection_origin", SCALE},
    {"scale_factor_at_central_meridian", SCALE},
};

// Why parameter `cf` of value `value` places no point ("its grid mapping's earth_radius, 1e+308,
// is no length from 1000 m to 1e+09 m"), or empty.
std::string range_fault(const char* cf, double value) {
  for (const auto& [name, range] : PARAMETER_RANGES) {
    if (std::string(name) == cf && !(value >= range.low && value <= range.high))
      return format("its grid mapping's %s, %g, is no %s", cf, value, range.what);
  }
  return {};
}

// The PROJ words of one mapping, made of its CF parameters; `missing` names the first parameter it
// needs and lacks, or one that is no finite number, and `out_of_range` says why the first that
// is a number lies beyond what it may be.
class Words {
 public:
  explicit Words(const GridMapping& mapping) : mapping_(mapping) {}

  // "+proj=lat_0=45" from the CF parameter `cf` (its value number `index`).
  void need(const char* cf, const char* proj, std::size_t index = 0) {
    if (!may(cf, proj, index) && missing.empty()) missing = cf;
  }
  bool may(const char* cf, const char* proj, std::size_t index = 0) {
    const std::vector<double>* values = mapping_.values(cf);
    if (!values) return false;
    const double value = (*values)[std::min(index, values->size() - 1)];
    if (!std::isfinite(value) && missing.empty()) missing = cf;
    check(cf, value);
    add(proj, value);
    return true;
  }
  void check(const char* cf, double value) {
    if (out_of_range.empty() && std::isfinite(value)) out_of_range = range_fault(cf, value);
  }
  void add(const char* proj, double value) { text += format(" +%s=%.17g", proj, value); }
  void add(const std::string& word) { text += " " + word; }
  // The standard parallels of a conic projection: one for a tangent cone, or two.
  void parallels() {
    need("standard_parallel", "lat_1", 0);
    may("standard_parallel", "lat_2", 1);
  }
  // True scale on a standard parallel, or a scale factor on the origin; `needed` when the
  // projection has no default.
  void scale(const char* factor, bool needed) {
    if (may("standard_parallel", "lat_ts") || may(factor, "k_0") || !needed) return;
    if (missing.empty()) missing = "standard_parallel";
  }
  // The offsets of the origin, and the earth's figure: a sphere, an ellipsoid by its axes or by
  // its flattening, or WGS 84 where the file gives none, as CDO takes it.
  void origin_and_figure() {
    may("false_easting", "x_0");
    may("false_northing", "y_0");
    const double a = mapping_.value("semi_major_axis", NAN);
    const double b = mapping_.value("semi_minor_axis", NAN);
    const double rf = mapping_.value("inverse_flattening", NAN);
    if (may("earth_radius", "R")) return;
    check("semi_major_axis", a);
    if (std::isfinite(a) && std::isfinite(b)) {
      check("semi_minor_axis", b);
      return add("a", a), add("b", b);
    }
    if (std::isfinite(a) && std::isfinite(rf) && rf != 0) {
      check("inverse_flattening", rf);
      return add("a", a), add("rf", rf);
    }
    if (std::isfinite(a)) return add("R", a);
    add("+ellps=WGS84");
  }

  std::string text;
  std::string missing;
  std::string out_of_range;

 private:
  const GridMapping& mapping_;
};

// A CF parameter that translates to one PROJ parameter: the CF name (or, where CF names it two
// ways, either), the PROJ name, and whether the projection needs it.
struct Term {
  const char* cf;
  const char* proj;
  bool needed = true;
  const char* or_cf = nullptr;
};

// How a conic, cylindrical or polar projection takes its scale: from standard parallels (the
// cone's two), or from a true parallel or a scale factor, needed or not.
enum class Scale { none, parallels, optional, needed };

struct KnownMapping {
  const char* name;
  const char* proj;
  Scale scale;
  std::vector<Term> terms;
};

const Term LON_ORIGIN{"longitude_of_projection_origin", "lon_0"};
const Term LAT_ORIGIN{"latitude_of_projection_origin", "lat_0"};
const Term MERIDIAN{"longitude_of_central_meridian", "lon_0"};
const Term HEIGHT{"perspective_point_height", "h"};

// Every map projection that CF defines (the rotated pole is made on its own), with its parameters
// in the order of CF's appendix.
const KnownMapping KNOWN_MAPPINGS[] = {
    {"albers_conical_equal_area", "+proj=aea", Scale::parallels, {MERIDIAN, LAT_ORIGIN}},
    {"azimuthal_equidistant", "+proj=aeqd", Scale::none, {LON_ORIGIN, LAT_ORIGIN}},
    {"geostationary",
     "+proj=geos",
     Scale::none,
     {HEIGHT, {"longitude_of_projection_origin", "lon_0", false}}},
    {"lambert_azimuthal_equal_area", "+proj=laea", Scale::none, {LON_ORIGIN, LAT_ORIGIN}},
    {"lambert_conformal_conic", "+proj=lcc", Scale::parallels, {MERIDIAN, LAT_ORIGIN}},
    {"lambert_cylindrical_equal_area", "+proj=cea", Scale::optional, {MERIDIAN}},
    {"mercator",
     "+proj=merc",
     Scale::optional,
     {{"longitude_of_projection_origin", "lon_0", false}}},
    {"oblique_mercator",
     "+proj=omerc",
     Scale::none,
     {{"azimuth_of_central_line", "alpha"},
      LAT_ORIGIN,
      {"longitude_of_projection_origin", "lonc"},
      {"scale_factor_at_projection_origin", "k_0", false}}},
    {"orthographic", "+proj=ortho", Scale::none, {LON_ORIGIN, LAT_ORIGIN}},
    {"polar_stereographic",
     "+proj=stere",
     Scale::needed,
     {LAT_ORIGIN,
      {"straight_vertical_longitude_from_pole", "lon_0", true, "longitude_of_projection_origin"}}},
    {"sinusoidal", "+proj=sinu", Scale::none, {{"longitude_of_central_meridian", "lon_0", false}}},
    {"stereographic",
     "+proj=stere",
     Scale::none,
     {LON_ORIGIN, LAT_ORIGIN, {"scale_factor_at_projection_origin", "k_0", false}}},
    {"transverse_mercator",
     "+proj=tmerc",
     Scale::none,
     {MERIDIAN, LAT_ORIGIN, {"scale_factor_at_central_meridian", "k_0", false}}},
    {"vertical_perspective", "+proj=nsper", Scale::none, {LON_ORIGIN, LAT_ORIGIN, HEIGHT}},
};

// The words of each CF mapping; false for a name that CF does not define. `sweep` is the
// geostationary view's sweep axis.
bool words_of(const std::string& name, const std::string& sweep, Words& w) {
  const KnownMapping* known = nullptr;
  for (const KnownMapping& k : KNOWN_MAPPINGS) {
    if (name == k.name) known = &k;
  }
  if (!known) return false;
  w.add(known->proj);
  if (name == "geostationary") w.add("+sweep=" + sweep);
  if (known->scale == Scale::parallels) w.parallels();
  for (const Term& t : known->terms) {
    if (w.may(t.cf, t.proj) || (t.or_cf && w.may(t.or_cf, t.proj)) || !t.needed) continue;
    if (w.missing.empty()) w.missing = t.cf;
  }
  if (known->scale == Scale::optional || known->scale == Scale::needed)
    w.scale("scale_factor_at_projection_origin", known->scale == Scale::needed);
  w.origin_and_figure();
  return true;
}

// A rotated pole turns the sphere: the rotated coordinates come out in degrees, whatever the
// earth's figure.
std::string rotated_pole(const GridMapping& m, std::string& missing, std::string& out_of_range) {
  Words w(m);
  w.need("grid_north_pole_latitude", "o_lat_p");
  w.may("north_pole_grid_longitude", "o_lon_p");
  const double pole = m.value("grid_north_pole_longitude", NAN);
  if (!std::isfinite(pole) && w.missing.empty()) w.missing = "grid_north_pole_longitude";
  w.check("grid_north_pole_longitude", pole);
  missing = w.missing;
  out_of_range = w.out_of_range;
  return format(
      "%s +step +proj=ob_tran +o_proj=longlat%s +lon_0=%.17g +R=1 +step "
      "+proj=unitconvert +xy_in=rad +xy_out=deg",
      FROM_DEGREES, w.text.c_str(), 180.0 + pole);
}

// The geostationary view's x and y are scanning angles: radians of the satellite's height.
std::string geostationary_angles(const GridMapping& m) {
  const double scale = 1.0 / m.value("perspective_point_height", NAN);
  return format(" +step +proj=affine +s11=%.17g +s22=%.17g", scale, scale);
}

std::string sweep_of(int ncid, int varid) {
  const std::string sweep = lower_text_attribute(ncid, varid, "sweep_angle_axis");
  if (sweep == "x" || sweep == "y") return sweep;
  return lower_text_attribute(ncid, varid, "fixed_angle_axis") == "y" ? "x" : "y";
}

}  // namespace

std::optional<MappingReading> read_grid_mapping(int ncid, int varid) {
  const std::string variable = text_attribute(ncid, varid, "grid_mapping");
  int id = -1;
  if (variable.empty() || nc_inq_varid(ncid, variable.c_str(), &id) != NC_NOERR) return {};
  MappingReading reading;
  reading.name = text_attribute(ncid, id, "grid_mapping_name");
  if (reading.name == "latitude_longitude") return {};
  GridMapping& m = reading.mapping;
  m.name = reading.name;
  m.parameters = numbers_of(ncid, id);
  std::string missing, out_of_range;
  bool known = true;
  if (m.name == "rotated_latitude_longitude") {
    m.projection = rotated_pole(m, missing, out_of_range);
  } else {
    Words w(m);
    known = words_of(m.name, sweep_of(ncid, id), w);
    missing = w.missing;
    out_of_range = w.out_of_range;
    m.projection = FROM_DEGREES + std::string(" +step") + w.text;
    if (m.name == "geostationary") m.projection += geostationary_angles(m);
  }
  if (!known) {
    reading.fault = reading.name.empty() ? "its grid mapping has no grid_mapping_name"
                                         : "CF defines no such grid mapping";
  } else if (!missing.empty()) {
    reading.fault = "its grid mapping lacks a number for " + missing;
  } else {
    reading.fault = out_of_range;
  }
  return reading;
}

std::optional<double> native_unit(const GridMapping& mapping, const std::string& units) {
  if (mapping.name == "rotated_latitude_longitude" || mapping.name == "geostationary") return 1.0;
  static const char* const METRES[] = {"m", "metre", "metres", "meter", "meters", ""};
  static const char* const KILOMETRES[] = {"km", "kilometre", "kilometres", "kilometer",
                                           "kilometers"};
  for (const char* name : METRES) {
    if (units == name) return 1.0;
  }
  for (const char* name : KILOMETRES) {
    if (units == name) return 1000.0;
  }
  return {};
}

std::string native_range_fault(const GridMapping& mapping, const char* noun,
                               const std::vector<double>& values) {
  if (mapping.name == "geostationary") return {};  // a view's angles: PROJ places what it sees
  Range range{"distance from -1e+09 m to 1e+09 m", -1e9, 1e9};
  if (mapping.name == "rotated_latitude_longitude") {
    range = noun[0] == 'y' ? Range{"rotated latitude from -90 to 90", -90 - COORDINATE_TOLERANCE,
                                   90 + COORDINATE_TOLERANCE}
                           : Range{"rotated longitude from -720 to 720", -720, 720};
  }
  for (const double v : values) {
    if (!(v >= range.low && v <= range.high))
      return format("its %s coordinates reach %g, no %s", noun, v, range.what);
  }
  return {};
}

}  // namespace kelvora
