// The two output files: where each is written, checked writes and closes, and the replacement of
// the old file only once the new one is complete, also when a signal ends the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>


namespace kelvora {

// An output that replaces a file (or creates one) is written under a temporary name in that file's
// own folder, and renamed over it by commit() only after a complete, checked close; until then the
// old file stays as it was, and a temporary that is not committed is removed, also when a signal
// ends the run. A symbolic link is followed, so that the file it names is the one replaced, and an
// existing file keeps its permissions. A device or a pipe is written directly, opened by open() or
// the first write. Every failure throws a Failure with status 1 that names the file and the
// system's reason.
class OutputFile {
 public:
  // Finds what `name` stands for and makes the temporary. An output that is a folder, or lies in a
  // folder that does not exist or cannot be written, throws the unopenable-output failure.
  explicit OutputFile(std::string name);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  const std::string& name() const { return name_; }
  // True for a device or a pipe, which is written in place and needs no commit.
  bool is_direct() const { return direct_; }

  // Opens a device or a pipe for writing; a temporary is open from the start. Both outputs are
  // opened before either is written, so that two names of one pipe reach its reader as one stream.
  void open();
  void write(const void* bytes, std::size_t size);
  // Writes at `offset` from the start of a temporary, past the stream's buffer: a temporary is
  // written either with write or with write_at, never both. A direct output takes only write.
  void write_at(std::uint64_t offset, const void* bytes, std::size_t size);
  // Flushes and closes the file, and reports what the system reports.
  void close();
  // Puts the closed temporary in place of the file it replaces.
  void commit();

 private:
  [[noreturn]] void fail(int error);
  void remove_temporary();

  std::string name_;                // as the user gave it
  std::string target_;              // the file it stands for, symbolic links followed
  std::string temporary_;           // empty for a device or a pipe
  std::unique_ptr<char[]> buffer_;  // stdio takes no size hint without a buffer of ours
  std::FILE* file_ = nullptr;
  bool direct_ = false;
  bool closed_ = false;
};

// True for a name that is written directly: a device, a pipe, or one of the process's own open
// descriptors (/dev/stdout, /dev/fd/N), whatever that leads to.
bool writes_directly(const std::string& name);

// Renames both temporaries in place, with the ending signals held back, so that a run never ends
// with one output new and the other old because of a signal.
void commit_outputs(OutputFile& first, OutputFile& second);

// From here on SIGHUP, SIGINT, SIGTERM, SIGPIPE and SIGXFSZ remove the temporaries before they end
// the process as they would have. A signal that was ignored when the program started stays
// ignored, as nohup and the shell expect.
void remove_temporaries_on_signals();

}  // namespace kelvora
