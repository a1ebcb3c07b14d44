// The identity of each input in a period's stamp, the line of its maker, and stamps read bounded.
#include "output/stamp.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/text.h"

namespace kelvora {
namespace {

// The most bytes of a maker's line: its words, a process number and a host name.
constexpr std::size_t MOST_MAKER_BYTES = 32 + 20 + HOST_NAME_MAX;
constexpr std::string_view MAKER = "made by ";

// File systems whose device number is one of this machine's mounts, not the file system's own:
// NFS, SMB and CIFS, Lustre, GPFS, BeeGFS, CephFS, 9P, AFS, OCFS2, GFS2 and FUSE (sshfs and the
// like), by the magic numbers of statfs(2).
constexpr unsigned long NETWORK_FILE_SYSTEMS[] = {
    0x6969,     0xFE534D42, 0xFF534D42, 0x517B,     0x0BD00BD0, 0x47504653, 0x19830326,
    0x00C36400, 0x01021997, 0x5346414F, 0x7461636F, 0x01161970, 0x65735546};

bool on_network_file_system(int fd) {
  struct statfs system;
  if (::fstatfs(fd, &system) != 0) return false;
  const auto type = static_cast<unsigned long>(system.f_type) & 0xFFFFFFFFul;
  return std::find(std::begin(NETWORK_FILE_SYSTEMS), std::end(NETWORK_FILE_SYSTEMS), type) !=
         std::end(NETWORK_FILE_SYSTEMS);
}

// 64-bit MurmurHash2 (MurmurHash64A) of `bytes`, from `seed`: fast on whole words, and any change
// of a byte changes the hash but by a chance of 2^-64.
std::uint64_t hash_of(std::string_view bytes, std::uint64_t seed) {
  constexpr std::uint64_t M = 0xc6a4a7935bd1e995ull;
  constexpr int R = 47;
  std::uint64_t h = seed ^ (bytes.size() * M);
  const std::size_t words = bytes.size() / 8;
  for (std::size_t k = 0; k < words; ++k) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + 8 * k, 8);
    word *= M, word ^= word >> R, word *= M;
    h ^= word, h *= M;
  }
  std::uint64_t rest = 0;
  for (std::size_t k = bytes.size() % 8; k-- > 0;)
    rest = (rest << 8) | static_cast<unsigned char>(bytes[8 * words + k]);
  if (bytes.size() % 8) h ^= rest, h *= M;
  h ^= h >> R, h *= M, h ^= h >> R;
  return h;
}

// Reads up to `size` bytes of `fd` from `offset` into `into`, and returns how many it read: fewer
// where the file ends or cannot be read.
std::size_t read_at(int fd, off_t offset, std::size_t size, char* into) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::string bytes_at(int fd, off_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  bytes.resize(read_at(fd, offset, size, bytes.data()));
  return bytes;
}

// The hash of the first and the last HEAD_BYTES bytes of a file of `size` bytes: all of a classic
// file's header (its dimensions, record count and every attribute, the history that every NCO and
// CDO command extends among them) and its last values, a netCDF-4 file's superblock and first
// objects and what its library wrote last.
std::uint64_t head_and_tail_hash(int fd, off_t size) {
  const auto bytes = std::make_unique_for_overwrite<char[]>(HEAD_BYTES);
  const auto head = static_cast<std::size_t>(std::min<off_t>(size, HEAD_BYTES));
  std::uint64_t h = static_cast<std::uint64_t>(size);
  h = hash_of({bytes.get(), read_at(fd, 0, head, bytes.get())}, h);
  const off_t tail_from = std::max<off_t>(static_cast<off_t>(head), size - HEAD_BYTES);
  const auto tail = static_cast<std::size_t>(size - tail_from);
  return hash_of({bytes.get(), read_at(fd, tail_from, tail, bytes.get())}, h);
}

std::string nanoseconds(const timespec& t) {
  return format("%lld.%09ld", static_cast<long long>(t.tv_sec), t.tv_nsec);
}

// A file whose times hold no fraction of a second lies on a file system that keeps whole seconds
// (or two, as FAT does): a change within the second of the last one would leave them as they are.
bool racy(const struct stat& status, const timespec& now) {
  return status.st_mtim.tv_nsec == 0 && status.st_ctim.tv_nsec == 0 &&
         now.tv_sec - status.st_ctim.tv_sec < RACY_SECONDS;
}

// The file at `path` opened for reading without blocking (a FIFO put in its place waits for no
// writer), where it is a regular file; -1 otherwise.
int open_regular(const std::string& path) {
  struct stat named;
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat opened;
  if (fd >= 0 && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
                  opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::string> small_file_text(const std::string& path, std::size_t most) {
  const int fd = open_regular(path);
  if (fd < 0) return std::nullopt;
  struct stat status;
  std::optional<std::string> text;
  if (::fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) <= most) {
    text = bytes_at(fd, 0, most + 1);
    if (text->size() > most) text.reset();  // grown meanwhile
  }
  ::close(fd);
  return text;
}

namespace {

// Where the maker's line of `text` starts, or its end where it has none.
std::size_t maker_at(const std::string& text) {
  if (text.empty() || text.back() != '\n') return text.size();
  const std::size_t start = text.rfind('\n', text.size() - 2);
  const std::size_t line = start == std::string::npos ? 0 : start + 1;
  return std::string_view(text).substr(line).starts_with(MAKER) ? line : text.size();
}

}  // namespace

std::string without_maker(const std::string& text) { return text.substr(0, maker_at(text)); }

std::string input_identity(const std::string& path, const std::optional<FileIdentity>& opened) {
  if (path.find("://") != std::string::npos) return "";
  timespec now = {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int fd = open_regular(path);
  struct stat status;
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    if (fd >= 0) ::close(fd);
    return "";
  }
  const std::string device =
      on_network_file_system(fd) ? "-" : std::to_string(static_cast<std::uint64_t>(status.st_dev));
  std::string line =
      format(" %s %llu %lld %s %s %016llx", device.c_str(),
             static_cast<unsigned long long>(status.st_ino), static_cast<long long>(status.st_size),
             nanoseconds(status.st_mtim).c_str(), nanoseconds(status.st_ctim).c_str(),
             static_cast<unsigned long long>(head_and_tail_hash(fd, status.st_size)));
  ::close(fd);
  // Never the same twice: the stamp of a file that may change unseen matches no later run's.
  const FileIdentity found{status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                           status.st_ctim};
  if (racy(status, now) || (opened && !(*opened == found)))
    line += " unsettled at " + nanoseconds(now);
  return line;
}

std::string maker_line() {
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::string name(host);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) c = '?';
  }
  return std::string(MAKER) + format("process %ld on %s\n", static_cast<long>(::getpid()),
                                     name.empty() ? "?" : name.c_str());
}

bool stamp_says(const std::string& path, const std::string& expected) {
  const std::optional<std::string> text = small_file_text(path, expected.size() + MOST_MAKER_BYTES);
  return text && std::string_view(*text).substr(0, maker_at(*text)) == expected;
}

std::string stamp_maker(const std::string& path) {
  const int fd = open_regular(path);
  if (fd < 0) return "";
  struct stat status;
  std::string tail;
  if (::fstat(fd, &status) == 0) {
    const off_t from = std::max<off_t>(0, status.st_size - static_cast<off_t>(MOST_MAKER_BYTES));
    tail = bytes_at(fd, from, MOST_MAKER_BYTES);
  }
  ::close(fd);
  const std::size_t at = maker_at(tail);
  if (at == tail.size()) return "";
  const std::string words = tail.substr(at + MAKER.size());
  return words.substr(0, words.size() - 1);
}

}  // namespace kelvora
