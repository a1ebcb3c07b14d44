#include "input_layout.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace kelvora {
namespace {

enum Tag : std::uint32_t { ABSENT = 0, NC_DIMENSION = 0x0A, NC_VARIABLE = 0x0B, NC_ATTRIBUTE = 0x0C };

// Bytes of one value of each external type, by type code (1 to 11).
std::uint64_t type_size(std::uint32_t type) {
  static const std::uint64_t sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
  return type < std::size(sizes) ? sizes[type] : 0;
}

// Reads the big-endian header fields; any fault (a short file, a wild count) sets `bad`.
class HeaderReader {
 public:
  HeaderReader(const std::string& path, int version) : in_(path, std::ios::binary), version_(version) {}

  bool bad() const { return bad_ || !in_; }

  std::uint64_t word(int bytes) {
    unsigned char b[8] = {};
    if (!in_.read(reinterpret_cast<char*>(b), bytes)) {
      bad_ = true;
      return 0;
    }
    std::uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | b[k];
    return v;
  }
  std::uint64_t u32() { return word(4); }
  // Counts and dimension lengths are 8 bytes wide in format 5.
  std::uint64_t count() { return word(version_ == 5 ? 8 : 4); }
  std::uint64_t offset() { return word(version_ == 1 ? 4 : 8); }

  void skip(std::uint64_t bytes) {
    if (bytes > (1ull << 40)) bad_ = true;
    if (!bad_) in_.seekg(static_cast<std::streamoff>((bytes + 3) / 4 * 4), std::ios::cur);
  }
  std::string name() {
    const std::uint64_t length = count();
    if (length > 1u << 20) bad_ = true;
    if (bad()) return {};
    std::string text(length, '\0');
    in_.read(text.data(), static_cast<std::streamsize>(length));
    in_.seekg(static_cast<std::streamoff>((4 - length % 4) % 4), std::ios::cur);
    return text;
  }
  void skip_attributes() {
    const std::uint64_t tag = u32(), n = count();
    if (tag != NC_ATTRIBUTE && !(tag == ABSENT && n == 0)) bad_ = true;
    for (std::uint64_t a = 0; a < n && !bad(); ++a) {
      name();
      const std::uint64_t type = u32(), values = count();
      skip(values * type_size(static_cast<std::uint32_t>(type)));
    }
  }

 private:
  std::ifstream in_;
  int version_;
  bool bad_ = false;
};

struct Variable {
  std::string name;
  std::vector<std::uint64_t> dims;
  std::uint64_t type = 0, begin = 0;
};

}  // namespace

std::string classic_truncation(const std::string& path, const std::string& name) {
  std::ifstream probe(path, std::ios::binary);
  char magic[4] = {};
  if (!probe.read(magic, 4) || magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F') return {};
  const int version = magic[3];
  if (version != 1 && version != 2 && version != 5) return {};

  HeaderReader in(path, version);
  in.u32();
  const std::uint64_t numrecs = in.count();
  const bool streaming = numrecs == (version == 5 ? ~0ull : 0xFFFFFFFFull);

  std::vector<std::uint64_t> dim_length;
  const std::uint64_t dim_tag = in.u32(), dims = in.count();
  if (dim_tag != NC_DIMENSION && dims != 0) return {};
  for (std::uint64_t d = 0; d < dims && !in.bad(); ++d) {
    in.name();
    dim_length.push_back(in.count());
  }
  in.skip_attributes();

  std::vector<Variable> vars;
  const std::uint64_t var_tag = in.u32(), nvars = in.count();
  if (var_tag != NC_VARIABLE && nvars != 0) return {};
  for (std::uint64_t v = 0; v < nvars && !in.bad(); ++v) {
    Variable var;
    var.name = in.name();
    const std::uint64_t rank = in.count();
    for (std::uint64_t d = 0; d < rank && !in.bad() && rank < 1024; ++d) var.dims.push_back(in.count());
    in.skip_attributes();
    var.type = in.u32();
    in.word(version == 5 ? 8 : 4);  // vsize, which is clamped for large variables; recomputed below
    var.begin = in.offset();
    vars.push_back(var);
  }
  if (in.bad()) return {};

  // Bytes of one record of a variable (the whole variable when it has no record dimension).
  auto record_bytes = [&](const Variable& var, bool& is_record) {
    std::uint64_t bytes = type_size(static_cast<std::uint32_t>(var.type));
    is_record = false;
    for (std::size_t d = 0; d < var.dims.size(); ++d) {
      if (var.dims[d] >= dim_length.size()) return std::uint64_t{0};
      const std::uint64_t length = dim_length[var.dims[d]];
      if (d == 0 && length == 0) {
        is_record = true;
        continue;
      }
      bytes *= length;
    }
    return bytes;
  };

  std::uint64_t record_size = 0;
  for (const Variable& var : vars) {
    bool is_record = false;
    const std::uint64_t bytes = record_bytes(var, is_record);
    if (is_record) record_size += (bytes + 3) / 4 * 4;
  }
  for (const Variable& var : vars) {
    if (var.name != name) continue;
    bool is_record = false;
    const std::uint64_t bytes = record_bytes(var, is_record);
    if (is_record && (streaming || numrecs == 0)) return {};
    const std::uint64_t needed =
        var.begin + (is_record ? (numrecs - 1) * record_size + bytes : bytes);
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (error || size >= needed) return {};
    return "file is truncated: " + std::to_string(size) + " bytes, but its header needs " +
           std::to_string(needed);
  }
  return {};
}

}  // namespace kelvora
