#include "classic_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

namespace kelvora {
namespace {

constexpr std::uint64_t MOST_DIMENSIONS = 1024;  // far beyond what the library allows
constexpr std::uint64_t LARGEST_HEADER = 1ull << 30;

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

std::uint64_t padded(std::uint64_t bytes) { return (bytes + 3) / 4 * 4; }

// Reads the big-endian header fields from the bytes given and, when there is a file, from the
// file a block at a time; any fault (a short file, a wild count) sets `bad`.
class HeaderReader {
 public:
  HeaderReader(std::string bytes, int fd) : buffer_(std::move(bytes)), fd_(fd) {}

  bool bad() const { return bad_; }
  void set_version(int version) { version_ = version; }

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
    if (have(padded(bytes))) at_ += static_cast<std::size_t>(padded(bytes));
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
    if (bytes > LARGEST_HEADER) bad_ = true;
    while (!bad_ && buffer_.size() - at_ < bytes) {
      char block[16384];
      const ssize_t got = fd_ < 0 ? 0 : ::read(fd_, block, sizeof block);
      if (got <= 0 || buffer_.size() > LARGEST_HEADER) bad_ = true;
      if (got > 0) buffer_.append(block, static_cast<std::size_t>(got));
    }
    return !bad_;
  }

  std::string buffer_;
  int fd_;
  int version_ = 1;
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

std::optional<ClassicHeader> parse(HeaderReader& in) {
  ClassicHeader header;
  const std::uint64_t magic = in.u32();
  if (in.bad() || magic >> 8 != 0x434446) return std::nullopt;  // "CDF"
  header.version = static_cast<int>(magic & 0xFF);
  if (header.version != 1 && header.version != 2 && header.version != 5) return std::nullopt;
  in.set_version(header.version);

  header.numrecs = in.count();
  header.streaming = header.numrecs == (header.version == 5 ? ~0ull : 0xFFFFFFFFull);

  const std::uint64_t dim_tag = in.u32(), dims = in.count();
  if (dim_tag != NC_DIMENSION && dims != 0) return std::nullopt;
  for (std::uint64_t d = 0; d < dims && !in.bad(); ++d) {
    in.name();
    header.dim_lengths.push_back(in.count());
  }
  in.skip_attributes();

  const std::uint64_t var_tag = in.u32(), nvars = in.count();
  if (var_tag != NC_VARIABLE && nvars != 0) return std::nullopt;
  for (std::uint64_t v = 0; v < nvars && !in.bad(); ++v) {
    ClassicVariable var;
    var.name = in.name();
    const std::uint64_t rank = in.count();
    if (rank > MOST_DIMENSIONS) return std::nullopt;
    for (std::uint64_t d = 0; d < rank && !in.bad(); ++d) var.dims.push_back(in.count());
    in.skip_attributes();
    var.type = static_cast<std::uint32_t>(in.u32());
    in.word(header.version == 5 ? 8 : 4);  // vsize, clamped for large variables; recomputed
    var.begin = in.offset();
    header.variables.push_back(std::move(var));
  }
  if (in.bad()) return std::nullopt;
  return header;
}

// Bytes of one record of a variable (of the whole variable when it has no record dimension), or
// nothing when it names a dimension that does not exist.
std::optional<std::uint64_t> variable_bytes(const ClassicHeader& header, const ClassicVariable& var,
                                            bool& is_record) {
  std::uint64_t bytes = type_size(var.type);
  is_record = false;
  for (std::size_t d = 0; d < var.dims.size(); ++d) {
    if (var.dims[d] >= header.dim_lengths.size()) return std::nullopt;
    const std::uint64_t length = header.dim_lengths[var.dims[d]];
    if (d == 0 && length == 0) {
      is_record = true;
      continue;
    }
    bytes *= length;
  }
  return bytes;
}

}  // namespace

std::optional<ClassicHeader> parse_classic_header(const std::string& bytes) {
  HeaderReader in(bytes, -1);
  return parse(in);
}

std::optional<ClassicHeader> read_classic_header(const std::string& path) {
  const FileDescriptor file(path);
  if (file.fd < 0) return std::nullopt;
  HeaderReader in({}, file.fd);
  return parse(in);
}

std::optional<std::uint64_t> bytes_needed(const ClassicHeader& header, const std::string& name) {
  // A record holds every record variable's part, each padded to 4 bytes, except when there is
  // only one record variable: its records follow one another unpadded.
  std::uint64_t record_size = 0;
  int record_variables = 0;
  for (const ClassicVariable& var : header.variables) {
    bool is_record = false;
    const auto bytes = variable_bytes(header, var, is_record);
    if (bytes && is_record) {
      record_size += padded(*bytes);
      ++record_variables;
    }
  }
  for (const ClassicVariable& var : header.variables) {
    if (var.name != name) continue;
    bool is_record = false;
    const auto bytes = variable_bytes(header, var, is_record);
    if (!bytes) return std::nullopt;
    if (!is_record) return var.begin + *bytes;
    if (header.streaming || header.numrecs == 0) return std::nullopt;
    if (record_variables == 1) record_size = *bytes;
    return var.begin + (header.numrecs - 1) * record_size + *bytes;
  }
  return std::nullopt;
}

std::string classic_truncation(const std::string& path, const std::string& name) {
  const auto header = read_classic_header(path);
  if (!header) return {};
  const auto needed = bytes_needed(*header, name);
  struct stat status;
  if (!needed || ::stat(path.c_str(), &status) != 0) return {};
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size >= *needed) return {};
  return "file is truncated: " + std::to_string(size) + " bytes, but its header needs " +
         std::to_string(*needed);
}

}  // namespace kelvora
