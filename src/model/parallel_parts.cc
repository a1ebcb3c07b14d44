// Parts of a loop on threads of their own.
#include "model/parallel_parts.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace kelvora {

void in_parts(std::size_t n, std::size_t least,
              const std::function<void(std::size_t first, std::size_t count)>& part) {
  constexpr std::size_t MOST_THREADS = 8;
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::max<std::size_t>(
      1, std::min({MOST_THREADS, processors, n / std::max<std::size_t>(1, least)}));
  const std::size_t each = (n + threads - 1) / threads;
  std::vector<std::thread> others;
  for (std::size_t first = each; first < n; first += each)
    others.emplace_back(part, first, std::min(each, n - first));
  part(0, std::min(each, n));
  for (std::thread& other : others) other.join();
}

}  // namespace kelvora
