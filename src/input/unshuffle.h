// HDF5's shuffle filter undone: the bytes of each value put back together, in place or not.
#pragma once

#include <cstddef>

namespace kelvora {

// Shuffle stores the first byte of every value of a chunk, then every second byte, and so on; the
// bytes past the last whole value stay where they are. Puts the `size` bytes of `in`, values of
// `value_size` bytes, back in their values' order into `out` (which must not overlap `in`).
void unshuffle(const unsigned char* in, std::size_t size, std::size_t value_size,
               unsigned char* out);

// The same where the bytes lie, with room beside them of at most 2 × UNSHUFFLE_ROOM bytes, however
// large the chunk: a chunk inflated into the buffer it is read into needs no second one.
void unshuffle_in_place(unsigned char* bytes, std::size_t size, std::size_t value_size);

inline constexpr std::size_t UNSHUFFLE_ROOM = 8u << 20;

}  // namespace kelvora
