// The memory a run may take.
#include "input/memory_bound.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "model/failure.h"
#include "model/text.h"

namespace kelvora {

std::uint64_t memory_for_the_run() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  std::uint64_t most =
      pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * page : UINT64_MAX;
  for (const int limit : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit bound;
    if (::getrlimit(limit, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY)
      most = std::min<std::uint64_t>(most, bound.rlim_cur);
  }
  return most;
}

void refuse_past_memory(const ReadBox& box, std::size_t row_length, std::size_t value_bytes,
                        bool allocated, const std::string& path, const std::string& variable) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(box.times) * box.levels *
                              static_cast<std::uint64_t>(box.rows.count) * row_length * value_bytes;
  const std::uint64_t most = memory_for_the_run();
  if (allocated && bytes <= most) return;
  std::string extent = format("%d step%s of ", box.times, box.times == 1 ? "" : "s");
  if (box.levels > 1) extent += format("%d levels of ", box.levels);
  extent += format("%d rows of %zu values", box.rows.count, row_length);
  constexpr double GIB = 1024.0 * 1024 * 1024;
  throw Failure::input(
      "kelvora", path,
      format("reading \"%s\" takes %llu bytes at once (%s), more than ", variable.c_str(),
             static_cast<unsigned long long>(bytes), extent.c_str()) +
          (bytes <= most ? std::string("the system gives this run")
                         : format("the %.3g GiB of memory this run may have",
                                  static_cast<double>(most) / GIB)));
}

}  // namespace kelvora
