// Decoding stored values into floats: missing values, packing and every stored type.
#include "input/decode.h"

#include <netcdf.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "model/failure.h"

namespace kelvora {
namespace {

void check(int status, const char* call, const std::string& path) {
  if (status != NC_NOERR) throw Failure::input(call, path, nc_strerror(status));
}

// One attribute value exactly as stored: a signed or unsigned integer, or a real.
using Number = std::variant<long long, unsigned long long, double>;

// The values of a numeric attribute; empty when it is absent or holds text.
std::vector<Number> numbers_of(int ncid, int varid, const char* name) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR || length == 0) return {};
  std::vector<Number> numbers;
  switch (type) {
    case NC_BYTE:
    case NC_SHORT:
    case NC_INT:
    case NC_INT64: {
      std::vector<long long> v(length);
      if (nc_get_att_longlong(ncid, varid, name, v.data()) != NC_NOERR) return {};
      numbers.assign(v.begin(), v.end());
      break;
    }
    case NC_UBYTE:
    case NC_USHORT:
    case NC_UINT:
    case NC_UINT64: {
      std::vector<unsigned long long> v(length);
      if (nc_get_att_ulonglong(ncid, varid, name, v.data()) != NC_NOERR) return {};
      numbers.assign(v.begin(), v.end());
      break;
    }
    case NC_FLOAT:
    case NC_DOUBLE: {
      std::vector<double> v(length);
      if (nc_get_att_double(ncid, varid, name, v.data()) != NC_NOERR) return {};
      numbers.assign(v.begin(), v.end());
      break;
    }
    default:
      break;
  }
  return numbers;
}

// The value in type S when S holds it exactly (a NaN stays a NaN in a real type), else nothing:
// the netCDF4 module's test that an attribute can be "safely cast" to the variable's type.
template <typename S>
std::optional<S> exactly(Number number) {
  return std::visit(
      [](auto v) -> std::optional<S> {
        using V = decltype(v);
        if constexpr (std::is_integral_v<S> && std::is_integral_v<V>) {
          if (!std::in_range<S>(v)) return std::nullopt;
          return static_cast<S>(v);
        } else if constexpr (std::is_integral_v<S>) {  // a real into an integer
          // The bounds, the least value and one past the greatest, are exact in double.
          const double low = static_cast<double>(std::numeric_limits<S>::min());
          const double beyond = std::ldexp(1.0, std::numeric_limits<S>::digits);
          if (!(v >= low && v < beyond) || v != std::trunc(v)) return std::nullopt;
          return static_cast<S>(v);
        } else if constexpr (std::is_integral_v<V>) {  // an integer into a real
          const S s = static_cast<S>(v);
          // Converted back only when within the range of V, where that is defined.
          const double beyond = std::ldexp(1.0, std::numeric_limits<V>::digits);
          const bool back = static_cast<double>(s) < beyond && static_cast<double>(s) >= -beyond &&
                            static_cast<V>(s) == v;
          if (!back) return std::nullopt;
          return s;
        } else {  // a real into a real
          if (std::isnan(v) || std::is_same_v<S, double>) return static_cast<S>(v);
          if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX)) return std::nullopt;
          const S s = static_cast<S>(v);
          if (static_cast<double>(s) != v) return std::nullopt;
          return s;
        }
      },
      number);
}

// The attribute's values in T, each converted exactly to the stored type S first (T is S, or its
// unsigned counterpart under _Unsigned, which takes the same bits); nothing when the attribute is
// absent, text, or holds a value that S cannot hold.
template <typename T, typename S>
std::optional<std::vector<T>> attribute_in(int ncid, int varid, const char* name) {
  const std::vector<Number> numbers = numbers_of(ncid, varid, name);
  if (numbers.empty()) return std::nullopt;
  std::vector<T> values;
  for (const Number& n : numbers) {
    const std::optional<S> s = exactly<S>(n);
    if (!s) return std::nullopt;
    values.push_back(std::bit_cast<T>(*s));
  }
  return values;
}

// The library's fill of each type, which a value never written holds.
template <typename S>
constexpr S default_fill() {
  if constexpr (std::is_same_v<S, std::int8_t>) return NC_FILL_BYTE;
  if constexpr (std::is_same_v<S, std::uint8_t>) return NC_FILL_UBYTE;
  if constexpr (std::is_same_v<S, std::int16_t>) return NC_FILL_SHORT;
  if constexpr (std::is_same_v<S, std::uint16_t>) return NC_FILL_USHORT;
  if constexpr (std::is_same_v<S, std::int32_t>) return NC_FILL_INT;
  if constexpr (std::is_same_v<S, std::uint32_t>) return NC_FILL_UINT;
  if constexpr (std::is_same_v<S, std::int64_t>) return NC_FILL_INT64;
  if constexpr (std::is_same_v<S, std::uint64_t>) return NC_FILL_UINT64;
  if constexpr (std::is_same_v<S, float>) return NC_FILL_FLOAT;
  if constexpr (std::is_same_v<S, double>) return NC_FILL_DOUBLE;
}

// The tests for values stored in type S and compared in T, the rules of the netCDF4 module.
template <typename T, typename S>
StoredType<T> tests_for(int ncid, int varid, const std::string& path) {
  StoredType<T> v;
  if (auto missing = attribute_in<T, S>(ncid, varid, "missing_value")) v.markers = *missing;
  if (auto fill = attribute_in<T, S>(ncid, varid, "_FillValue")) {
    v.markers.insert(v.markers.end(), fill->begin(), fill->end());
  } else if constexpr (std::is_same_v<T, S>) {
    // A byte's range is too small to give up one of its values unasked: its default fill counts
    // only while the variable is filled. Under _Unsigned the module compares the default fill,
    // negative, with unsigned values, so it never matches; that is kept.
    bool counts = true;
    if constexpr (sizeof(S) == 1) {
      int no_fill = 0;
      check(nc_inq_var_fill(ncid, varid, &no_fill, nullptr), "nc_inq_var_fill", path);
      counts = no_fill != 1;
    }
    if (counts) v.markers.push_back(default_fill<S>());
  }
  // NaN is missing anyway; a marker named twice (_FillValue and missing_value alike) is one.
  std::erase_if(v.markers, [](T m) { return m != m; });
  std::sort(v.markers.begin(), v.markers.end());
  v.markers.erase(std::unique(v.markers.begin(), v.markers.end()), v.markers.end());
  const auto range = attribute_in<T, S>(ncid, varid, "valid_range");
  if (range && range->size() == 2) {
    v.has_min = v.has_max = true;
    v.min = (*range)[0], v.max = (*range)[1];
  } else {
    if (auto low = attribute_in<T, S>(ncid, varid, "valid_min"); low && low->size() == 1) {
      v.has_min = true, v.min = low->front();
    }
    if (auto high = attribute_in<T, S>(ncid, varid, "valid_max"); high && high->size() == 1) {
      v.has_max = true, v.max = high->front();
    }
  }
  return v;
}

bool unsigned_attribute(int ncid, int varid) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(ncid, varid, "_Unsigned", &type, &length) != NC_NOERR || type != NC_CHAR)
    return false;
  std::string text(length, '\0');
  if (nc_get_att_text(ncid, varid, "_Unsigned", text.data()) != NC_NOERR) return false;
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text == "true";
}

// scale_factor or add_offset: nothing when absent; one finite number, or the file is refused.
std::optional<double> packing_attribute(int ncid, int varid, const char* name,
                                        const std::string& path) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR) return std::nullopt;
  double value = 0;
  const bool number = length == 1 && type != NC_CHAR && type <= NC_UINT64 &&
                      nc_get_att_double(ncid, varid, name, &value) == NC_NOERR &&
                      std::isfinite(value);
  if (!number) {
    char variable[NC_MAX_NAME + 1] = {};
    nc_inq_varname(ncid, varid, variable);
    throw Failure::input_faults(
        path, {Fault{"kelvora",
                     std::string("the ") + name + " of \"" + variable +
                         "\" is not one finite number",
                     Advice::raw(),
                     false}});
  }
  return value;
}

// The line of the library's own conversion to float, which refuses the same values.
[[noreturn]] void out_of_range(const std::string& path) {
  throw Failure::input("nc_get_vara_float", path, nc_strerror(NC_ERANGE));
}

template <typename T>
bool is_missing(const StoredType<T>& v, T x) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(x)) return true;
  }
  for (const T m : v.markers) {
    if (x == m) return true;
  }
  return (v.has_min && x < v.min) || (v.has_max && x > v.max);
}

double unpack(const Decoder& d, double x) {
  switch (d.packing) {
    case Decoder::Packing::none:
      return x;
    case Decoder::Packing::scale:
      return x * d.scale_factor;
    case Decoder::Packing::offset:
      return x + d.add_offset;
    case Decoder::Packing::both:
      return x * d.scale_factor + d.add_offset;
  }
  return x;
}

// Up to this many markers, unpacked floats are tested in vector compares.
constexpr std::size_t VECTOR_MARKERS = 4;

// Replaces the missing ones of `n` floats: NaN, equal to one of the N markers, or (when BOUNDED)
// outside low..high. N and BOUNDED are constants so that the compiler makes each test one vector
// compare and the loop vector code.
template <std::size_t N, bool BOUNDED>
void replace_missing(const StoredType<float>& v, float* values, std::size_t n) {
  float marker[N > 0 ? N : 1];
  for (std::size_t j = 0; j < N; ++j) marker[j] = v.markers[j];
  const float low = v.has_min ? v.min : -INFINITY, high = v.has_max ? v.max : INFINITY;
  for (std::size_t k = 0; k < n; ++k) {
    const float x = values[k];
    bool missing = x != x;
    for (std::size_t j = 0; j < N; ++j) missing |= x == marker[j];
    if constexpr (BOUNDED) missing |= (x < low) | (x > high);
    values[k] = missing ? MISSING_VALUE : x;
  }
}

template <bool BOUNDED>
void replace_missing(const StoredType<float>& v, float* values, std::size_t n) {
  switch (v.markers.size()) {
    case 0:
      return replace_missing<0, BOUNDED>(v, values, n);
    case 1:
      return replace_missing<1, BOUNDED>(v, values, n);
    case 2:
      return replace_missing<2, BOUNDED>(v, values, n);
    case 3:
      return replace_missing<3, BOUNDED>(v, values, n);
    default:
      return replace_missing<VECTOR_MARKERS, BOUNDED>(v, values, n);
  }
}

// Vector code twice as wide where the processor has it, chosen when the program starts: it halves
// what the tests of every float cost (measured over 52 weeks of the grid: from 2 ms to under 1).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTORS
#endif

// Unpacked floats, decoded where they were read. Without bounds, one compare per value first finds
// whether the row holds any value as large as the smallest marker, or a NaN; the usual row, which
// holds none, is then left as it is.
WIDE_VECTORS void decode_floats(const StoredType<float>& v, float* values, std::size_t n) {
  if (v.has_min || v.has_max) return replace_missing<true>(v, values, n);
  float size = INFINITY;
  for (const float m : v.markers) size = std::min(size, std::fabs(m));
  int large = 0;  // an int, as a bool keeps the loop from vector code
  for (std::size_t k = 0; k < n; ++k) large |= !(std::fabs(values[k]) < size);
  if (large) replace_missing<false>(v, values, n);
}

// Floats are decoded where they were read: for them `in` is `out`.
template <typename T>
void decode(const Decoder& d, const StoredType<T>& v, const T* in, std::size_t n, float* out,
            const std::string& path) {
  constexpr double FLOAT_RANGE = FLT_MAX;
  if constexpr (std::is_same_v<T, float>) {
    if (d.packing == Decoder::Packing::none && v.markers.size() <= VECTOR_MARKERS) {
      decode_floats(v, out, n);
      return;
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    const T x = in[k];
    if (is_missing(v, x)) {
      out[k] = MISSING_VALUE;
    } else if (d.packing != Decoder::Packing::none) {
      const double y = unpack(d, static_cast<double>(x));
      if (!(std::fabs(y) <= FLOAT_RANGE)) out_of_range(path);
      out[k] = static_cast<float>(y);
    } else if constexpr (std::is_same_v<T, double>) {
      if (!(std::fabs(x) <= FLOAT_RANGE)) out_of_range(path);
      out[k] = static_cast<float>(x);
    } else {
      out[k] = static_cast<float>(x);  // an integer converts exactly or rounds once
    }
  }
}

template <typename S>
void set_tests(Decoder& d, int ncid, int varid, const std::string& path, bool as_unsigned) {
  if constexpr (std::is_integral_v<S> && std::is_signed_v<S>) {
    if (as_unsigned) {
      d.values = tests_for<std::make_unsigned_t<S>, S>(ncid, varid, path);
      return;
    }
  }
  d.values = tests_for<S, S>(ncid, varid, path);
}

}  // namespace

Decoder make_decoder(int ncid, int var_id, const std::string& path, bool raw) {
  Decoder d;
  if (raw) return d;
  nc_type type = NC_NAT;
  check(nc_inq_vartype(ncid, var_id, &type), "nc_inq_vartype", path);
  const bool as_unsigned = unsigned_attribute(ncid, var_id);
  using SetTests = void (*)(Decoder&, int, int, const std::string&, bool);
  static constexpr std::pair<nc_type, SetTests> by_type[] = {
      {NC_BYTE, set_tests<std::int8_t>},   {NC_UBYTE, set_tests<std::uint8_t>},
      {NC_SHORT, set_tests<std::int16_t>}, {NC_USHORT, set_tests<std::uint16_t>},
      {NC_INT, set_tests<std::int32_t>},   {NC_UINT, set_tests<std::uint32_t>},
      {NC_INT64, set_tests<std::int64_t>}, {NC_UINT64, set_tests<std::uint64_t>},
      {NC_FLOAT, set_tests<float>},        {NC_DOUBLE, set_tests<double>},
  };
  const auto found = std::find_if(std::begin(by_type), std::end(by_type),
                                  [&](const auto& entry) { return entry.first == type; });
  if (found == std::end(by_type)) return d;  // no numbers: the library's read says why
  found->second(d, ncid, var_id, path, as_unsigned);
  const std::optional<double> scale = packing_attribute(ncid, var_id, "scale_factor", path);
  const std::optional<double> offset = packing_attribute(ncid, var_id, "add_offset", path);
  d.scale_factor = scale.value_or(1.0), d.add_offset = offset.value_or(0.0);
  const bool scales = scale && *scale != 1.0, shifts = offset && *offset != 0.0;
  if (scale && offset) {
    d.packing = scales || shifts ? Decoder::Packing::both : Decoder::Packing::none;
  } else if (scales) {
    d.packing = Decoder::Packing::scale;
  } else if (shifts) {
    d.packing = Decoder::Packing::offset;
  }
  return d;
}

void read_decoded(Decoder& decoder, int ncid, int var_id, const std::size_t* start,
                  const std::size_t* count, std::size_t n, float* out, const std::string& path,
                  const std::ptrdiff_t* stride) {
  // A strided read fails with the same line as the block read it stands for.
  const auto get_floats = [&] {
    return stride ? nc_get_vars_float(ncid, var_id, start, count, stride, out)
                  : nc_get_vara_float(ncid, var_id, start, count, out);
  };
  std::visit(
      [&](auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          // The library converts other numeric types to float and refuses a value out of range.
          check(get_floats(), "nc_get_vara_float", path);
        } else if constexpr (std::is_same_v<V, StoredType<float>>) {
          check(get_floats(), "nc_get_vara_float", path);
          decode(decoder, v, out, n, out, path);
        } else {
          v.buffer.resize(n);
          check(stride ? nc_get_vars(ncid, var_id, start, count, stride, v.buffer.data())
                       : nc_get_vara(ncid, var_id, start, count, v.buffer.data()),
                "nc_get_vara", path);
          decode(decoder, v, v.buffer.data(), n, out, path);
        }
      },
      decoder.values);
}

void* stored_values(Decoder& decoder, std::size_t n, float* floats) {
  return std::visit(
      [&](auto& v) -> void* {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate> || std::is_same_v<V, StoredType<float>>) {
          return floats;
        } else {
          v.buffer.resize(n);
          return v.buffer.data();
        }
      },
      decoder.values);
}

void decode_stored(Decoder& decoder, std::size_t n, float* out, const std::string& path) {
  std::visit(
      [&](auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, StoredType<float>>) {
          decode(decoder, v, out, n, out, path);
        } else if constexpr (!std::is_same_v<V, std::monostate>) {
          decode(decoder, v, v.buffer.data(), n, out, path);
        }
      },
      decoder.values);
}

namespace {

// The attribute's values as the stored type S holds them; empty where S cannot hold one exactly.
template <typename S>
std::vector<double> values_in(int ncid, int varid, const char* name) {
  const auto values = attribute_in<S, S>(ncid, varid, name);
  return values ? std::vector<double>(values->begin(), values->end()) : std::vector<double>{};
}

template <typename S>
void code_in(int ncid, int varid, ValueCoding& coding) {
  coding.fill_value = values_in<S>(ncid, varid, "_FillValue");
  coding.missing_value = values_in<S>(ncid, varid, "missing_value");
  const std::pair<const char*, const std::vector<double>*> markers[] = {
      {"_FillValue", &coding.fill_value}, {"missing_value", &coding.missing_value}};
  for (const auto& [name, held] : markers) {
    if (held->empty() && !numbers_of(ncid, varid, name).empty()) coding.unheld.push_back(name);
  }
  // Under _Unsigned the default fill, negative, never matches an unsigned value (make_decoder).
  if (coding.fill_value.empty() && !coding.unsigned_values) {
    int no_fill = 0;
    const bool filled = sizeof(S) > 1 || (nc_inq_var_fill(ncid, varid, &no_fill, nullptr) ==
                                              NC_NOERR &&
                                          no_fill != 1);
    if (filled) coding.default_fill = static_cast<double>(default_fill<S>());
  }
  const std::vector<double> range = values_in<S>(ncid, varid, "valid_range");
  if (range.size() == 2) {
    coding.valid_min = range[0], coding.valid_max = range[1];
    return;
  }
  if (const auto low = values_in<S>(ncid, varid, "valid_min"); low.size() == 1)
    coding.valid_min = low.front();
  if (const auto high = values_in<S>(ncid, varid, "valid_max"); high.size() == 1)
    coding.valid_max = high.front();
}

std::optional<double> packing_value(int ncid, int varid, const char* name) {
  try {
    return packing_attribute(ncid, varid, name, "");
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace

ValueCoding value_coding(int ncid, int var_id) {
  ValueCoding coding;
  nc_type type = NC_NAT;
  if (nc_inq_vartype(ncid, var_id, &type) != NC_NOERR) return coding;
  static const char* const NAMES[] = {"",     "byte",   "char",   "short", "int",  "float",
                                      "double", "ubyte", "ushort", "uint",  "int64", "uint64"};
  coding.type = type >= NC_BYTE && type <= NC_UINT64 ? NAMES[type] : "";
  coding.unsigned_values = unsigned_attribute(ncid, var_id);
  switch (type) {
    case NC_BYTE: code_in<std::int8_t>(ncid, var_id, coding); break;
    case NC_UBYTE: code_in<std::uint8_t>(ncid, var_id, coding); break;
    case NC_SHORT: code_in<std::int16_t>(ncid, var_id, coding); break;
    case NC_USHORT: code_in<std::uint16_t>(ncid, var_id, coding); break;
    case NC_INT: code_in<std::int32_t>(ncid, var_id, coding); break;
    case NC_UINT: code_in<std::uint32_t>(ncid, var_id, coding); break;
    case NC_INT64: code_in<std::int64_t>(ncid, var_id, coding); break;
    case NC_UINT64: code_in<std::uint64_t>(ncid, var_id, coding); break;
    case NC_FLOAT: code_in<float>(ncid, var_id, coding); break;
    case NC_DOUBLE: code_in<double>(ncid, var_id, coding); break;
    default: break;
  }
  coding.scale_factor = packing_value(ncid, var_id, "scale_factor");
  coding.add_offset = packing_value(ncid, var_id, "add_offset");
  return coding;
}

}  // namespace kelvora
