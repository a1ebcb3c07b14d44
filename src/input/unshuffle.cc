// Shuffled bytes put back: out of place in one pass, in place by a transposition of blocks.
#include "input/unshuffle.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kelvora {
namespace {

// Moves the `rows` × `columns` matrix of blocks of `block` bytes at `bytes`, stored row by row, to
// its transpose, where it lies: each block is copied once, following the cycles of the
// permutation (the block at index i goes to i × rows mod (n − 1) of n blocks), through `spare`.
void transpose_blocks(unsigned char* bytes, std::size_t rows, std::size_t columns,
                      std::size_t block, unsigned char* spare) {
  const std::size_t n = rows * columns;
  if (n < 3) return;
  std::vector<bool> placed(n, false);
  const auto at = [&](std::size_t index) { return bytes + index * block; };
  for (std::size_t start = 1; start + 1 < n; ++start) {
    if (placed[start]) continue;
    std::memcpy(spare, at(start), block);
    // Fill each place from the block that belongs there, back along the cycle.
    std::size_t to = start;
    for (;;) {
      placed[to] = true;
      const std::size_t from = to * columns % (n - 1);
      if (from == start) break;
      std::memcpy(at(to), at(from), block);
      to = from;
    }
    std::memcpy(at(to), spare, block);
  }
}

}  // namespace

void unshuffle(const unsigned char* in, std::size_t size, std::size_t value_size,
               unsigned char* out) {
  const std::size_t n = size / value_size;
  if (value_size == 4) {
    for (std::size_t i = 0; i < n; ++i) {
      out[4 * i] = in[i], out[4 * i + 1] = in[n + i];
      out[4 * i + 2] = in[2 * n + i], out[4 * i + 3] = in[3 * n + i];
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t b = 0; b < value_size; ++b) out[i * value_size + b] = in[b * n + i];
    }
  }
  if (size > n * value_size)
    std::memcpy(out + n * value_size, in + n * value_size, size - n * value_size);
}

// The values fall into `blocks` runs of `per_block` values and a tail of fewer. Their bytes lie as
// `value_size` planes of n bytes each: plane b holds byte b of every value. The tail's bytes are
// put aside; the planes are closed up over the gaps they leave, so that the blocks of the planes
// form a matrix of value_size rows; its transpose puts the value_size pieces of each run side by
// side, a shuffled run of its own, which is unshuffled through the room; then the tail.
void unshuffle_in_place(unsigned char* bytes, std::size_t size, std::size_t value_size) {
  const std::size_t n = size / value_size;
  if (value_size < 2 || n < 2) return;
  const std::size_t per_block = std::max<std::size_t>(UNSHUFFLE_ROOM / value_size, 1);
  const std::size_t block = per_block * value_size;  // bytes of a run's values
  const std::size_t blocks = n / per_block, tail = n - blocks * per_block;
  auto room = std::make_unique_for_overwrite<unsigned char[]>(std::min(size, block));
  if (blocks == 0) {  // small enough to be unshuffled through the room
    std::memcpy(room.get(), bytes, n * value_size);
    unshuffle(room.get(), n * value_size, value_size, bytes);
    return;
  }
  auto tail_bytes = std::make_unique_for_overwrite<unsigned char[]>(tail * value_size + 1);
  for (std::size_t b = 0; b < value_size; ++b)
    std::memcpy(tail_bytes.get() + b * tail, bytes + b * n + blocks * per_block, tail);
  for (std::size_t b = 1; b < value_size && tail > 0; ++b)
    std::memmove(bytes + b * blocks * per_block, bytes + b * n, blocks * per_block);
  transpose_blocks(bytes, value_size, blocks, per_block, room.get());
  for (std::size_t k = 0; k < blocks; ++k) {
    unsigned char* run = bytes + k * block;
    std::memcpy(room.get(), run, block);
    unshuffle(room.get(), block, value_size, run);
  }
  unshuffle(tail_bytes.get(), tail * value_size, value_size, bytes + blocks * block);
}

}  // namespace kelvora
