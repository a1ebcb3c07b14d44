// Shuffled bytes put back, out of place and in place, against a shuffle done the way HDF5 does it.
#include "input/unshuffle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kelvora {
namespace {

// HDF5's shuffle: byte b of value i at b × n + i, the bytes past the last whole value as they are.
std::vector<unsigned char> shuffled(const std::vector<unsigned char>& values, std::size_t size) {
  std::vector<unsigned char> out(values);
  const std::size_t n = values.size() / size;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t b = 0; b < size; ++b) out[b * n + i] = values[i * size + b];
  }
  return out;
}

// Bytes that name their place, so that a byte out of place shows.
std::vector<unsigned char> numbered(std::size_t bytes) {
  std::vector<unsigned char> v(bytes);
  std::uint32_t x = 12345;
  for (auto& c : v) x = x * 1103515245u + 12345u, c = static_cast<unsigned char>(x >> 23);
  return v;
}

TEST(Unshuffle, PutsEveryByteBackInPlaceAndNot) {
  constexpr std::size_t ROOM = UNSHUFFLE_ROOM;
  const struct Case {
    std::size_t bytes, value_size;
  } cases[] = {
      {0, 4},
      {3, 4},
      {4, 4},
      {4097, 4},
      {1000, 8},
      {1001, 2},
      {999, 1},
      {1000, 3},
      // Runs of the room's size and a tail, whole runs only, one run and a byte, several values
      // sizes: the transposition of blocks and the closing up of the planes.
      {3 * ROOM + 4 * 1001 + 3, 4},
      {4 * ROOM, 4},
      {ROOM + 8, 8},
      {2 * ROOM + 6, 2},
      {5 * ROOM + 3 * 7, 3},
  };
  for (const Case& c : cases) {
    const auto values = numbered(c.bytes);
    const auto stored = shuffled(values, c.value_size);
    std::vector<unsigned char> out(c.bytes);
    unshuffle(stored.data(), c.bytes, c.value_size, out.data());
    EXPECT_EQ(out, values) << c.bytes << " bytes of " << c.value_size;
    auto in_place = stored;
    unshuffle_in_place(in_place.data(), c.bytes, c.value_size);
    EXPECT_TRUE(in_place == values) << "in place: " << c.bytes << " bytes of " << c.value_size;
  }
}

}  // namespace
}  // namespace kelvora
