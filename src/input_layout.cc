#include "input_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {
namespace {

constexpr std::uint64_t MOST_DIMENSIONS = 1024;  // far beyond what the library allows

enum Tag : std::uint32_t {
  ABSENT = 0,
  NC_DIMENSION = 0x0A,
  NC_VARIABLE = 0x0B,
  NC_ATTRIBUTE = 0x0C
};

// Bytes of one value of each external type, by type code (1 to 11).
std::uint64_t type_size(std::uint32_t type) {
  static const std::uint64_t sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
  return type < std::size(sizes) ? sizes[type] : 0;
}

// Reads the big-endian header fields from the start of the file, a block at a time; any fault (a
// short file, a wild count) sets `bad`.
class HeaderReader {
 public:
  HeaderReader(int fd, int version) : fd_(fd), version_(version) {}

  bool bad() const { return bad_; }

  std::uint64_t word(int bytes) {
    if (!have(static_cast<std::uint64_t>(bytes))) return 0;
    std::uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | static_cast<unsigned char>(buffer_[at_ + k]);
    at_ += static_cast<std::size_t>(bytes);
    return v;
  }
  std::uint64_t u32() { return word(4); }
  // Counts and dimension lengths are 8 bytes wide in format 5.
  std::uint64_t count() { return word(version_ == 5 ? 8 : 4); }
  std::uint64_t offset() { return word(version_ == 1 ? 4 : 8); }

  // Passes over `bytes` of values, padded to 4 as the format pads them.
  void skip(std::uint64_t bytes) {
    const std::uint64_t padded = (bytes + 3) / 4 * 4;
    if (have(padded)) at_ += static_cast<std::size_t>(padded);
  }
  std::string name() {
    const std::uint64_t length = count();
    if (!have(length)) return {};
    std::string text = buffer_.substr(at_, static_cast<std::size_t>(length));
    skip(length);
    return text;
  }
  void skip_attributes() {
    const std::uint64_t tag = u32(), n = count();
    if (tag != NC_ATTRIBUTE && !(tag == ABSENT && n == 0)) bad_ = true;
    for (std::uint64_t a = 0; a < n && !bad_; ++a) {
      name();
      const std::uint64_t type = u32(), values = count();
      skip(values * type_size(static_cast<std::uint32_t>(type)));
    }
  }

 private:
  // Makes `bytes` more bytes available at at_, reading on as needed.
  bool have(std::uint64_t bytes) {
    constexpr std::uint64_t LARGEST_HEADER = 1ull << 30;
    if (bytes > LARGEST_HEADER) bad_ = true;
    while (!bad_ && buffer_.size() - at_ < bytes) {
      char block[16384];
      const ssize_t got = ::read(fd_, block, sizeof block);
      if (got <= 0 || buffer_.size() > LARGEST_HEADER) bad_ = true;
      if (got > 0) buffer_.append(block, static_cast<std::size_t>(got));
    }
    return !bad_;
  }

  int fd_;
  int version_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool bad_ = false;
};

// Closes a descriptor at the end of its scope.
struct FileDescriptor {
  explicit FileDescriptor(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

struct Variable {
  std::string name;
  std::vector<std::uint64_t> dims;
  std::uint64_t type = 0, begin = 0;
};

}  // namespace

std::string classic_truncation(const std::string& path, const std::string& name) {
  const FileDescriptor file(path);
  struct stat status;
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0) return {};
  char magic[4] = {};
  if (::pread(file.fd, magic, 4, 0) != 4 || magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F') {
    return {};
  }
  const int version = magic[3];
  if (version != 1 && version != 2 && version != 5) return {};

  HeaderReader in(file.fd, version);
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
    if (rank > MOST_DIMENSIONS) return {};
    for (std::uint64_t d = 0; d < rank && !in.bad(); ++d) var.dims.push_back(in.count());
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
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size >= needed) return {};
    return "file is truncated: " + std::to_string(size) + " bytes, but its header needs " +
           std::to_string(needed);
  }
  return {};
}

}  // namespace kelvora
