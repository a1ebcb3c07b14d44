// Work over many points cut into parts, each done by a thread of its own.
#pragma once

#include <cstddef>
#include <functional>

namespace kelvora {

// Calls `part(first, count)` for consecutive parts of [0, n) that cover it, on up to 8 threads
// (no more than the processors, and no part of fewer than `least` items), the first part on the
// calling thread; returns once every part is done. A part must touch only its own items.
void in_parts(std::size_t n, std::size_t least,
              const std::function<void(std::size_t first, std::size_t count)>& part);

}  // namespace kelvora
