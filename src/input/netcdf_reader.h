// The netCDF reader: opens each input once, describes it, checks that it holds what the run asks
// of it, and reads whole fields of several time steps, decoded, in the file's own order.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/input_reader.h"

namespace kelvora {

// Keeps the netCDF library from reading the user's rc files (~/.ncrc, ~/.daprc, ~/.dodsrc and
// those of the current folder) and cloud credentials (~/.aws/config, ~/.aws/credentials), which a
// converter of local files has no use for. Call it before any other function of the reader.
void ignore_library_configuration();

// A netCDF file open for reading, closed when its last user goes.
struct OpenFile;

// What the reader keeps of a field it checks: its ids and how it stores the field.
struct ReaderState;

// One variable of an input, checked against what the request asks of it. Every entry of the run
// has its own, so a file named twice is read as two variables. Every failure, at opening and in
// the reads, throws a Failure with status 3 and the line "<call>: <path>: <reason>" (or the
// faults of the file).
class NetcdfInput final : public FieldSource {
 public:
  // Checks that `file` holds what the request asks for; learns its grid and how it holds it, and
  // how its values are stored.
  NetcdfInput(std::shared_ptr<const OpenFile> file, ReadRequest request);
  // The same of the file at `path`, opened for this input alone.
  NetcdfInput(const std::string& path, ReadRequest request);
  ~NetcdfInput() override;
  NetcdfInput(const NetcdfInput&) = delete;
  NetcdfInput& operator=(const NetcdfInput&) = delete;

  const std::string& path() const;
  const StoredField& stored() const override;
  const TimeAxis& time_axis() const;
  // True for a field with levels.
  bool levelled() const;
  // The labels of the members of a field over an ensemble; none for any other field.
  const std::vector<std::string>& members() const;

  // Rows between the selected ones are never read, so none of their values can fail. Values are
  // decoded (missing ones as MISSING_VALUE, packed ones unpacked) unless the request is raw.
  void read(const ReadBox& box, FieldBlock& block) override;
  void finish() override;

 private:
  std::unique_ptr<ReaderState> state_;
};

// The reader of a run's inputs. It keeps up to `most_open` files open, the most recently used,
// so that a run of a few inputs opens each once, and one of thousands stays within the system's
// limit of open files. An open netCDF-4 file holds about 0.6 MB of the libraries' (measured):
// eight keep a run of 50 such inputs within 6 MB of one that opens each anew for every use.
class NetcdfReader final : public InputReader {
 public:
  explicit NetcdfReader(std::size_t most_open = MOST_OPEN);
  ~NetcdfReader() override;
  NetcdfReader(const NetcdfReader&) = delete;
  NetcdfReader& operator=(const NetcdfReader&) = delete;

  const InputDescription* describe(const std::string& path) override;
  InputField check(const std::string& path, const ReadRequest& request) override;
  std::unique_ptr<FieldSource> open(const std::string& path, const ReadRequest& request) override;
  void close_all() override;

  static constexpr std::size_t MOST_OPEN = 8;

 private:
  // The file at `path`, opened where it is not open; throws the Failure of its opening (the same
  // each time it is asked again).
  std::shared_ptr<const OpenFile> opened(const std::string& path);

  struct Files;
  std::unique_ptr<Files> files_;
};

}  // namespace kelvora
