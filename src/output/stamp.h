// A period's stamp as a file: what in it proves each input unchanged since the period was
// converted, which run made it, and the stamp read back, bounded, so that nothing put in its place
// (a FIFO, a device, a file sparse and huge) can hang a run or fill its memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/file_identity.h"

namespace kelvora {

// What proves that `path` still names the file a period was read from, for the stamp's line of
// each input: " device inode size mtime ctime hash", the times in nanoseconds, the hash of its
// first and last HEAD_BYTES bytes; "" where it names no file (a URL). No one can set the time of
// a change (ctime), which every write and every change of a name or a mode moves on. Two things
// make a line that no later state of the file can give, so that the period is converted again:
// a network file system's device (a number of this machine's mounts: another node of a cluster
// gives the same file another one) is left out, and a file system that keeps whole seconds gives
// a file changed within the last RACY_SECONDS no settled line, since it could change again within
// the same second unseen; so does a file that is no longer as the run found it when it opened it
// (`opened`, where known).
std::string input_identity(const std::string& path,
                           const std::optional<FileIdentity>& opened = std::nullopt);
inline constexpr std::size_t HEAD_BYTES = 64 << 10;
inline constexpr int RACY_SECONDS = 2;

// The line of the run that writes a stamp ("made by process 4242 on node7\n"), which comparisons
// of stamps leave out.
std::string maker_line();

// `text` up to the maker's line at its end, where it has one.
std::string without_maker(const std::string& text);

// True where the stamp at `path` says `expected`, whatever run made it: a regular file (a link to
// one is followed) no longer than `expected` and a maker's line, read no further. False for any
// doubtful one, which makes its period converted again.
bool stamp_says(const std::string& path, const std::string& expected);

// Which run made the stamp at `path`: "process 4242 on node7", or "" where it says none.
std::string stamp_maker(const std::string& path);

// The regular file at `path` (a link to one is followed) up to `most` bytes: nothing where it is
// none or is longer. A FIFO put in its place is not waited on.
std::optional<std::string> small_file_text(const std::string& path, std::size_t most);

}  // namespace kelvora
