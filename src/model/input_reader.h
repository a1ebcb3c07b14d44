// The one interface through which the stages above the readers see an input: its description, the
// field a run asks of it checked against the request, and its reads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/field_source.h"
#include "model/file_identity.h"
#include "model/input_description.h"
#include "model/read_request.h"
#include "model/time_axis.h"

namespace kelvora {

// What a check of an input against a request learnt: how it holds the field and its time steps.
struct InputField {
  StoredField stored;
  TimeAxis times;
  bool levelled = false;                 // a field with levels
  std::optional<FileIdentity> identity;  // the file as it was when it was opened
  // The labels of the members of a field over an ensemble, in the file's order; none for a field
  // without members.
  std::vector<std::string> members;
};

// Each input is opened once per process, whatever is asked of it: the reader keeps what it opened
// (a bounded number of files at once) until close_all. Every fault throws a Failure with status 3:
// the line "<call>: <path>: <reason>", or the faults of the input as values.
class InputReader {
 public:
  virtual ~InputReader() = default;

  // The input at `path` as read, or null where it cannot be read at all (its check then says why).
  virtual const InputDescription* describe(const std::string& path) = 0;
  // The field that `request` asks of the input at `path`, checked.
  virtual InputField check(const std::string& path, const ReadRequest& request) = 0;
  // The same field open for reads.
  virtual std::unique_ptr<FieldSource> open(const std::string& path,
                                            const ReadRequest& request) = 0;
  // Closes every file it holds open, as a fork needs: the libraries must hold none.
  virtual void close_all() = 0;
};

// Opens the input of each segment of a conversion for reads of whole chunks, with one request
// that each segment completes with its variable and steps.
class RequestOpener final : public InputOpener {
 public:
  RequestOpener(InputReader& reader, ReadRequest request)
      : reader_(reader), request_(std::move(request)) {}
  std::unique_ptr<FieldSource> open(const Segment& segment) const override {
    ReadRequest request = request_;
    request.variable = segment.variable;
    request.last_time = segment.steps.end();
    request.member = segment.stored_member;
    request.reads_whole_chunks = true;
    return reader_.open(segment.path, request);
  }
  void close_all() const override { reader_.close_all(); }

 private:
  InputReader& reader_;
  ReadRequest request_;
};

}  // namespace kelvora
