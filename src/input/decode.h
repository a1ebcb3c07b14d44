// Missing values, packing and stored types: how the stored values of the data variable become the
// floats of a row, as the variable's attributes describe them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "model/missing_value.h"
#include "model/value_coding.h"

namespace kelvora {

// A variable stored in type T: the tests that mark one of its values missing, all made in T (equal
// to a marker, below `min`, above `max`, or not a number), and the buffer a read holds them in.
template <typename T>
struct StoredType {
  std::vector<T> markers;  // _FillValue, or the type's default fill; missing_value
  bool has_min = false, has_max = false;
  T min{}, max{};
  std::vector<T> buffer;  // unused for float, which is decoded where it is read
};

struct Decoder {
  // monostate: the values as the library converts them to float, tested and unpacked in nothing;
  // for --raw, and for a type that holds no numbers, which the library refuses.
  std::variant<std::monostate, StoredType<std::int8_t>, StoredType<std::uint8_t>,
               StoredType<std::int16_t>, StoredType<std::uint16_t>, StoredType<std::int32_t>,
               StoredType<std::uint32_t>, StoredType<std::int64_t>, StoredType<std::uint64_t>,
               StoredType<float>, StoredType<double>>
      values;
  // Which of scale_factor and add_offset apply, as the netCDF4 Python module applies them: a
  // factor of 1 or an offset of 0 alone changes nothing.
  enum class Packing { none, scale, offset, both } packing = Packing::none;
  double scale_factor = 1, add_offset = 0;
};

// Reads what the attributes of variable `var_id` say about its values: _FillValue (or, without it,
// the library's default fill of the type, which for bytes counts only while the variable's fill
// mode is on), missing_value (one value or a list), valid_range or valid_min and valid_max,
// _Unsigned = "true", scale_factor and add_offset. An attribute whose values do not convert
// exactly to the stored type is ignored. `raw` keeps the values as stored. Throws a Failure with
// status 3 for a scale_factor or add_offset that is not one finite number.
Decoder make_decoder(int ncid, int var_id, const std::string& path, bool raw);

// What the attributes of variable `var_id` say about its values, as make_decoder reads them.
// Never throws: a scale_factor or add_offset that is not one finite number is left unset here,
// and refused by make_decoder.
ValueCoding value_coding(int ncid, int var_id);

// Reads the block of `n` values at `start`, `count` of the variable into `out`: a missing value as
// MISSING_VALUE, any other as stored × scale_factor + add_offset, worked in double and rounded once
// to float. A variable of float type with none of the attributes is delivered as read, but for
// NaN and the default fill. A value beyond the range of float throws a Failure with status 3, as
// the library's conversion does. With `stride`, every stride-th element of each dimension from
// `start`, as nc_get_vars reads.
void read_decoded(Decoder& decoder, int ncid, int var_id, const std::size_t* start,
                  const std::size_t* count, std::size_t n, float* out, const std::string& path,
                  const std::ptrdiff_t* stride = nullptr);

// Where `n` values read as stored go before they are decoded into `floats`: the floats themselves
// for a variable of floats (and for any variable read raw, which must then be of floats), else
// room of the decoder's own.
void* stored_values(Decoder& decoder, std::size_t n, float* floats);
// Decodes the `n` values put where stored_values said into `out`, as read_decoded does.
void decode_stored(Decoder& decoder, std::size_t n, float* out, const std::string& path);

}  // namespace kelvora
