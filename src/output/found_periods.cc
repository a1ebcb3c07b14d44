// The periods of a data set that its folder holds, each with what its stamp says.
#include "output/found_periods.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "model/paths.h"
#include "output/stamp.h"

namespace kelvora {
namespace {

// The names in `folder`; none where it cannot be read.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
  if (!listing) return names;
  while (const dirent* entry = ::readdir(listing.get())) names.emplace_back(entry->d_name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<FoundPeriod> found_periods(const std::string& data_file, std::size_t most) {
  const std::string folder = folder_of(data_file);
  const std::string prefix = data_file.find('/') == std::string::npos ? "" : folder + "/";
  std::vector<FoundPeriod> found;
  for (const std::string& name : names_in(folder)) {
    const std::optional<NamedPeriod> named = named_period(name, data_file);
    if (!named) continue;
    FoundPeriod period{prefix + name, *named, 0, std::nullopt};
    struct stat status;
    if (::stat(period.path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      period.size = static_cast<std::uint64_t>(status.st_size);
      if (const std::optional<std::string> text = small_file_text(stamp_path(period.path), most))
        period.stamp = read_stamp(*text);
    }
    found.push_back(std::move(period));
  }
  return found;
}

}  // namespace kelvora
