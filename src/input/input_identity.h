// What an input is on disk: a file that can be read, and the same file from its opening to the end
// of its reading.
#pragma once

#include <optional>
#include <string>

#include "model/file_identity.h"

namespace kelvora {

// Throws a Failure with status 3, "nc_open: <path>: not a regular file (a FIFO)", for a FIFO, a
// device or a socket, which the library would block on or read as garbage. A name the library
// reads by name, such as an http:// address, and a name that is not there are left to the library.
void refuse_other_than_files(const std::string& path);

// The file `path` names now, or nothing when it names none (a URL, say).
std::optional<FileIdentity> identity_of(const std::string& path);

// Throws a Failure with status 3, "kelvora: <path>: changed while it was read", when `path` no
// longer names the file `before` saw, or that file has since changed size, been written or
// otherwise changed.
void refuse_changed(const std::string& path, const std::optional<FileIdentity>& before);

}  // namespace kelvora
