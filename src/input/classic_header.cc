// The classic netCDF header, read by hand to refuse what the library would misread or not survive.
#include "input/classic_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

namespace kelvora {
namespace {

struct ClassicVariable {
  std::string name;
  std::vector<std::uint64_t> dims;  // dimension ids, outermost first
  std::uint32_t type = 0;           // the external type code, 1 to 11
  std::uint64_t begin = 0;          // offset of its data, or of its part of the first record
};

struct ClassicHeader {
  int version = 1;                         // 1 classic, 2 64-bit offset, 5 64-bit data
  std::uint64_t numrecs = 0;               // records written
  bool streaming = false;                  // the record count was never written
  std::vector<std::uint64_t> dim_lengths;  // 0 for the record dimension
  std::vector<ClassicVariable> variables;
};

// What the library itself allows when it writes a file: longer names and more dimensions per
// variable mark a header that no writer made.
constexpr std::uint64_t MOST_NAME_BYTES = 256;   // NC_MAX_NAME
constexpr std::uint64_t MOST_DIMENSIONS = 1024;  // NC_MAX_VAR_DIMS
// Bytes of the file read at a time: most headers take far fewer, and every byte read past the
// header is copied for nothing (a window of 64 KiB was a quarter of the time of opening a small
// file, for the four openings of each of hundreds of inputs).
constexpr std::size_t READ_WINDOW = 4 * 1024;
constexpr std::uint64_t NO_SIZE = std::numeric_limits<std::uint64_t>::max();

enum Tag : std::uint32_t {
  ABSENT = 0,
  NC_DIMENSION = 0x0A,
  NC_VARIABLE = 0x0B,
  NC_ATTRIBUTE = 0x0C
};

// Bytes of one value of each external type, by type code: 1 to 6 in formats 1 and 2, to 11 in 5.
std::uint64_t type_size(std::uint32_t type, int version) {
  static const std::uint64_t sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
  const std::uint32_t last = version == 5 ? 11 : 6;
  return type <= last ? sizes[type] : 0;
}

std::uint64_t padded(std::uint64_t bytes) { return bytes + (4 - bytes % 4) % 4; }

// a * b, or NO_SIZE when that does not fit.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > NO_SIZE / b ? NO_SIZE : a * b;
}
std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return a > NO_SIZE - b ? NO_SIZE : a + b; }

// Reads the big-endian header fields from the file, a window at a time.
// Every count is checked against the bytes that remain: a list of n entries needs at least n times
// the smallest entry, so no count can make this reader, or the library after it, allocate more
// than the file could describe. Any fault sets `bad`.
class HeaderReader {
 public:
  HeaderReader(int fd, std::uint64_t size) : size_(size), fd_(fd) {}

  bool bad() const { return bad_; }
  void set_version(int version) { version_ = version; }
  int version() const { return version_; }
  // Width of a count or a dimension length (8 bytes in format 5) and of an offset.
  std::uint64_t count_width() const { return version_ == 5 ? 8 : 4; }
  std::uint64_t offset_width() const { return version_ == 1 ? 4 : 8; }

  std::uint64_t word(std::uint64_t bytes) {
    if (!have(bytes)) return 0;
    std::uint64_t v = 0;
    const std::size_t from = static_cast<std::size_t>(at_ - window_start_);
    for (std::size_t k = 0; k < bytes; ++k) {
      v = v << 8 | static_cast<unsigned char>(window_[from + k]);
    }
    at_ += bytes;
    return v;
  }
  std::uint64_t u32() { return word(4); }
  std::uint64_t count() { return word(count_width()); }
  std::uint64_t offset() { return word(offset_width()); }

  // A count of list entries each at least `entry_bytes` long; more than the rest of the file could
  // hold makes the header bad.
  std::uint64_t list_count(std::uint64_t entry_bytes) {
    const std::uint64_t n = count();
    if (n > (size_ - at_) / entry_bytes) bad_ = true;
    return bad_ ? 0 : n;
  }

  // Passes over `bytes` of values, padded to 4 as the format pads them.
  void skip(std::uint64_t bytes) {
    if (bytes > size_ - at_ || padded(bytes) > size_ - at_) {
      bad_ = true;
      return;
    }
    at_ += padded(bytes);
  }
  std::string name() {
    const std::uint64_t length = count();
    if (length > MOST_NAME_BYTES || !have(length)) {
      bad_ = true;
      return {};
    }
    std::string text = window_.substr(static_cast<std::size_t>(at_ - window_start_),
                                      static_cast<std::size_t>(length));
    // The format allows no control character in a name; one would break the reader's messages.
    for (const char c : text) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) bad_ = true;
    }
    skip(length);
    return text;
  }
  // A list tag, then its count: the expected tag, or ABSENT with no entries.
  std::uint64_t list(Tag tag, std::uint64_t entry_bytes) {
    const std::uint64_t found = u32();
    const std::uint64_t n = list_count(entry_bytes);
    if (found != tag && !(found == ABSENT && n == 0)) bad_ = true;
    return bad_ ? 0 : n;
  }
  void skip_attributes() {
    const std::uint64_t n =
        list(NC_ATTRIBUTE, count_width() + 4 + count_width());  // name, type, values
    for (std::uint64_t a = 0; a < n && !bad_; ++a) {
      name();
      const std::uint64_t size = type_size(static_cast<std::uint32_t>(u32()), version_);
      const std::uint64_t values = count();
      if (size == 0) bad_ = true;
      skip(times(values, size));
    }
  }

 private:
  // Makes `bytes` more bytes available at at_, reading the file on as needed.
  bool have(std::uint64_t bytes) {
    if (bad_ || bytes > size_ - at_) {
      bad_ = true;
      return false;
    }
    if (at_ + bytes <= window_start_ + window_.size() && at_ >= window_start_) return true;
    window_.resize(std::max<std::size_t>(READ_WINDOW, static_cast<std::size_t>(bytes)));
    const ssize_t got = ::pread(fd_, window_.data(), window_.size(), static_cast<off_t>(at_));
    window_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    window_start_ = at_;
    if (window_.size() < bytes) bad_ = true;
    return !bad_;
  }

  std::string window_;  // bytes from window_start_ on
  std::uint64_t window_start_ = 0;
  std::uint64_t size_;  // bytes there are in all
  int fd_;
  int version_ = 1;
  std::uint64_t at_ = 0;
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

bool classic_magic(std::uint64_t magic) {
  const std::uint64_t version = magic & 0xFF;
  return magic >> 8 == 0x434446 && (version == 1 || version == 2 || version == 5);  // "CDF"
}

// Bytes of one record of a variable (of the whole variable when it has no record dimension), or
// nothing when it names a dimension that does not exist; NO_SIZE when that does not fit 64 bits.
std::optional<std::uint64_t> variable_bytes(const ClassicHeader& header, const ClassicVariable& var,
                                            bool& is_record) {
  std::uint64_t bytes = type_size(var.type, header.version);
  is_record = false;
  for (std::size_t d = 0; d < var.dims.size(); ++d) {
    if (var.dims[d] >= header.dim_lengths.size()) return std::nullopt;
    const std::uint64_t length = header.dim_lengths[var.dims[d]];
    if (d == 0 && length == 0) {
      is_record = true;
      continue;
    }
    bytes = times(bytes, length);
  }
  return bytes;
}

std::optional<ClassicHeader> parse(HeaderReader& in) {
  ClassicHeader header;
  const std::uint64_t magic = in.u32();
  if (in.bad() || !classic_magic(magic)) return std::nullopt;
  header.version = static_cast<int>(magic & 0xFF);
  in.set_version(header.version);
  const std::uint64_t w = in.count_width();

  header.numrecs = in.count();
  header.streaming = header.numrecs == (header.version == 5 ? ~0ull : 0xFFFFFFFFull);

  const std::uint64_t dims = in.list(NC_DIMENSION, w + w);  // name length, length
  for (std::uint64_t d = 0; d < dims && !in.bad(); ++d) {
    in.name();
    header.dim_lengths.push_back(in.count());
  }
  in.skip_attributes();

  // name length, rank, attribute list, type, size, begin
  const std::uint64_t nvars = in.list(NC_VARIABLE, w + w + 4 + w + 4 + w + in.offset_width());
  for (std::uint64_t v = 0; v < nvars && !in.bad(); ++v) {
    ClassicVariable var;
    var.name = in.name();
    const std::uint64_t rank = in.count();
    if (rank > MOST_DIMENSIONS) return std::nullopt;
    for (std::uint64_t d = 0; d < rank && !in.bad(); ++d) {
      var.dims.push_back(in.count());
      if (var.dims.back() >= dims) return std::nullopt;
    }
    in.skip_attributes();
    var.type = static_cast<std::uint32_t>(in.u32());
    if (type_size(var.type, header.version) == 0) return std::nullopt;
    in.count();  // vsize, clamped for large variables; recomputed
    var.begin = in.offset();
    header.variables.push_back(std::move(var));
  }
  if (in.bad()) return std::nullopt;
  for (const ClassicVariable& var : header.variables) {
    bool is_record = false;
    if (variable_bytes(header, var, is_record) == NO_SIZE) return std::nullopt;
  }
  return header;
}


// Where the data of `var` end in the file, or nothing when it holds none that can be counted
// (a record variable of no records, or of a count never written).
std::optional<std::uint64_t> end_of_data(const ClassicHeader& header, const ClassicVariable& var) {
  // A record holds every record variable's part, each padded to 4 bytes, except when there is
  // only one record variable: its records follow one another unpadded.
  std::uint64_t record_size = 0;
  int record_variables = 0;
  for (const ClassicVariable& other : header.variables) {
    bool is_record = false;
    const auto bytes = variable_bytes(header, other, is_record);
    if (bytes && is_record) {
      record_size = plus(record_size, padded(*bytes));
      ++record_variables;
    }
  }
  bool is_record = false;
  const auto bytes = variable_bytes(header, var, is_record);
  if (!bytes) return std::nullopt;
  if (!is_record) return plus(var.begin, *bytes);
  if (header.streaming || header.numrecs == 0) return std::nullopt;
  if (record_variables == 1) record_size = *bytes;
  return plus(plus(var.begin, times(header.numrecs - 1, record_size)), *bytes);
}

std::string truncation(std::uint64_t size, std::uint64_t needed) {
  return "file is truncated: " + std::to_string(size) + " bytes, but its header needs " +
         std::to_string(needed);
}

}  // namespace

std::string classic_header_fault(const std::string& path) {
  const FileDescriptor file(path);
  struct stat status;
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  unsigned char magic[4];
  if (::pread(file.fd, magic, 4, 0) != 4) return {};
  if (!classic_magic(std::uint64_t{magic[0]} << 24 | std::uint64_t{magic[1]} << 16 |
                     std::uint64_t{magic[2]} << 8 | magic[3])) {
    return {};
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  HeaderReader in(file.fd, size);
  const auto header = parse(in);
  if (!header) return "not a valid netCDF file";
  // The library pads every file it closes to the size its header implies, so a shorter file has
  // lost its end: the library would read the missing data as zeros, and a coordinate, which is
  // read whole, would cost memory for values the file never held.
  std::uint64_t needed = 0;
  for (const ClassicVariable& var : header->variables) {
    needed = std::max(needed, end_of_data(*header, var).value_or(0));
  }
  return size < needed ? truncation(size, needed) : std::string();
}

}  // namespace kelvora
