// The two output files: where each is written, checked writes and closes, and the replacement of
// the old file only once the new one is complete, also when a signal ends the run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kelvora {

// An output that replaces a file (or creates one) is written under a temporary name in that file's
// own folder, and put in place by commit_outputs (output_pair.h) only after a complete, checked
// close; until then the old file stays as it was, and a temporary that is not committed is
// removed, also when a signal ends the run. A symbolic link is followed, so that the file it names
// is the one replaced, and an existing file keeps its permissions. A device or a pipe is written
// directly, opened by open() or the first write. Every failure throws a Failure with status 1 that
// names the file and the system's reason.
class OutputFile {
 public:
  // Finds what `name` stands for and checks that it can be made, creating nothing. An output that
  // is a folder, or lies in a folder that does not exist or cannot be written, throws the
  // unopenable-output failure.
  explicit OutputFile(std::string name);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  const std::string& name() const { return name_; }
  // True for a device or a pipe, which is written in place and needs no commit.
  bool is_direct() const { return direct_; }
  // The file it replaces or creates, symbolic links followed.
  const std::string& target() const { return target_; }
  // The temporary's name; empty for a device or a pipe, before open() and once it is removed.
  const std::string& temporary() const { return temporary_; }

  // Makes the temporary, or opens a device or a pipe for writing, as the first write would. Both
  // outputs are opened before either is written, so that two names of one pipe reach its reader
  // as one stream.
  void open();
  void write(const void* bytes, std::size_t size);
  // Writes at `offset` from the start of a temporary, past the stream's buffer: a temporary is
  // written either with write or with write_at, never both. A direct output takes only write. A
  // temporary that replaces a file is written out to the disk as it is written (see the source).
  void write_at(std::uint64_t offset, const void* bytes, std::size_t size);
  // Drops what the system caches of the large file this output replaces, where no page of it
  // waits to be written, so that putting the new file in its place has little left to free:
  // called while the workers write the new one, it does beside them what the rename would do at
  // the end. Nothing for another output, or where the system cannot tell.
  void forget_replaced_pages() const;
  // Closes a temporary written with write_at alone until its next write, which opens it again by
  // its name (in this process or in a worker forked since), so that a run of many outputs holds
  // few open at once. The temporary stays, and stays to be removed on a signal. Reports what the
  // system reports, as close() does.
  void pause();
  // Flushes and closes the file, and reports what the system reports.
  void close();
  // Told once the temporary has been put in place: its name is no longer the run's to remove.
  void placed();

 private:
  [[noreturn]] void fail(int error);
  void make_temporary();
  void reopen_temporary();
  void remove_temporary();

  std::string name_;                // as the user gave it
  std::string target_;              // the file it stands for, symbolic links followed
  std::string temporary_;           // empty for a device or a pipe
  std::unique_ptr<char[]> buffer_;  // stdio takes no size hint without a buffer of ours
  std::FILE* file_ = nullptr;
  bool direct_ = false;
  bool replaces_ = false;  // an existing file, whose owner and mode the new one takes
  unsigned old_uid_ = 0, old_gid_ = 0, old_mode_ = 0;
  std::uint64_t old_size_ = 0;
  std::uint64_t streamed_ = 0, written_out_ = 0;  // by write, and of that, given to write out
  bool closed_ = false;
  bool paused_ = false;  // closed by pause(), its bytes written so far complete
  dev_t device_ = 0;     // of the temporary, which is opened again only where it is still that file
  ino_t inode_ = 0;
};

// Throws a Failure with status 1, "kelvora: cannot write x_2000.dat: not a regular file (a link to
// /dev/null, a character device)", where `output` would be written in place: an output that a run
// names after another (a period's data file, its stamp, a PDEF file) is only ever a file that a
// temporary replaces, never a device or a pipe that its name has come to lead to.
void refuse_unless_file(const OutputFile& output);

// True when `name` (a file's name, without its folder) is one that OutputFile gives the temporary
// of a target named `target_name` in the same folder.
bool is_temporary_name(const std::string& name, const std::string& target_name);

// True for a name that is written directly: a device, a pipe, or one of the process's own open
// descriptors (/dev/stdout, /dev/fd/N), whatever that leads to.
bool writes_directly(const std::string& name);

}  // namespace kelvora
