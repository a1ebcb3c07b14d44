// Which file a name stood for when an input was opened: what tells the same file, unchanged,
// from another one or a changed one.
#pragma once

#include <sys/types.h>

#include <ctime>

namespace kelvora {

// The file behind a name at one moment: which one it is, its size and when it was last written
// and last changed (a write whose time of writing is set back, as `touch -r` does, still moves the
// time of the change on).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {};
  timespec changed = {};
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

}  // namespace kelvora
