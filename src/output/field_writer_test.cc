// The encoding of the values: each byte order, with Fortran records or without, for whole fields
// and fields written a block of rows at a time.
#include "output/field_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace kelvora {
namespace {

// A block of one time step of 2 stored rows of 4 values: value 10 r + c at row r, column c.
FieldBlock small_block() {
  FieldBlock block;
  block.first_time = 1, block.count = 1, block.rows = 2, block.row_length = 4;
  block.values.reset(static_cast<float*>(std::malloc(8 * sizeof(float))));
  block.capacity = 8;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) block.values[r * 4 + c] = static_cast<float>(10 * r + c);
  }
  return block;
}

// The bytes of a float in the given order.
std::string float_bytes(float value, bool big) {
  unsigned char b[4];
  std::memcpy(b, &value, 4);
  const bool native_big = std::endian::native == std::endian::big;
  std::string text(reinterpret_cast<char*>(b), 4);
  if (big != native_big) std::swap(text[0], text[3]), std::swap(text[1], text[2]);
  return text;
}

std::string marker_bytes(std::uint32_t length, bool big) {
  float as_float;
  std::memcpy(&as_float, &length, 4);
  return float_bytes(as_float, big);
}

// What the writer hands on, put together at the offsets it names, and the same in the order of
// its calls, as a stream takes them.
struct Written {
  std::string at_offsets, in_order;
};

Written write(const DataLayout& layout, const Placement& placement, int rows) {
  const auto writer = make_field_writer(layout, rows, placement.columns.count());
  std::map<std::uint64_t, std::string> pieces;
  Written written;
  FieldBlock block = small_block();
  writer->write(block, 1, 0, 0, placement,
                [&](std::uint64_t at, const char* bytes, std::size_t size) {
                  pieces[at] = std::string(bytes, size);
                  written.in_order += std::string(bytes, size);
                });
  for (const auto& [at, bytes] : pieces) {
    EXPECT_EQ(at, written.at_offsets.size()) << "pieces meet";
    written.at_offsets += bytes;
  }
  EXPECT_EQ(written.at_offsets.size(), writer->size());
  return written;
}

// Each byte order and record layout, for whole rows as stored and for rows turned and reversed:
// the values in the order asked, each in its byte order, a field framed by its length in bytes.
TEST(FieldWriter, ByteOrdersAndRecords) {
  const bool native_big = std::endian::native == std::endian::big;
  struct Case {
    const char* name;
    ByteOrder order;
    bool records;
    bool big;  // the byte order the bytes must have
  };
  const Case cases[] = {
      {"native", ByteOrder::native, false, native_big},
      {"big-endian", ByteOrder::big, false, true},
      {"little-endian", ByteOrder::little, false, false},
      {"native records", ByteOrder::native, true, native_big},
      {"big-endian records", ByteOrder::big, true, true},
      {"little-endian records", ByteOrder::little, true, false},
  };
  Placement as_stored;
  as_stored.rows = {0, 1, 2}, as_stored.row_length = 4, as_stored.columns = {1, 4, 1};
  Placement turned = as_stored;  // columns 3 and 1 of the turned rows, the rows reversed
  turned.rows_reversed = true, turned.column_shift = 2, turned.columns = {1, 3, 2};
  for (const Case& c : cases) {
    DataLayout layout;
    layout.byte_order = c.order, layout.records = c.records;
    for (const auto& [placement, values] :
         {std::pair{as_stored, std::vector<float>{0, 1, 2, 3, 10, 11, 12, 13}},
          std::pair{turned, std::vector<float>{12, 10, 2, 0}}}) {
      std::string expected;
      for (const float v : values) expected += float_bytes(v, c.big);
      if (c.records) {
        const std::string marker = marker_bytes(values.size() * 4, c.big);
        expected = marker + expected + marker;
      }
      const Written written = write(layout, placement, 2);
      EXPECT_EQ(written.at_offsets, expected) << c.name;
      EXPECT_EQ(written.in_order, expected) << c.name << ", as a stream";
    }
  }
}

// A field of Fortran records written a block of rows at a time, as reads of whole chunks deliver
// it: each marker once, at its end of the field, whichever block holds it.
TEST(FieldWriter, RecordsOfAFieldWrittenInParts) {
  DataLayout layout;
  layout.records = true, layout.byte_order = ByteOrder::big;
  for (const bool reversed : {false, true}) {
    Placement p;
    p.rows = {0, 1, 2}, p.row_length = 4, p.columns = {1, 4, 1}, p.rows_reversed = reversed;
    const auto writer = make_field_writer(layout, 2, p.columns.count());
    std::map<std::uint64_t, std::string> pieces;
    const auto sink = [&](std::uint64_t at, const char* bytes, std::size_t size) {
      ASSERT_EQ(pieces.count(at), 0u) << "written twice at " << at;
      pieces[at] = std::string(bytes, size);
    };
    // Stored row r of the small block, alone in a block of one row.
    for (const int r : {1, 0}) {
      FieldBlock block = small_block();
      block.rows = 1;
      if (r == 1) std::memmove(block.values.get(), block.values.get() + 4, 4 * sizeof(float));
      writer->write(block, 1, 0, r, p, sink);
    }
    std::string got;
    for (const auto& [at, bytes] : pieces) {
      EXPECT_EQ(at, got.size()) << "pieces meet";
      got += bytes;
    }
    const std::vector<float> values =
        reversed ? std::vector<float>{10, 11, 12, 13, 0, 1, 2, 3} : std::vector<float>{0, 1, 2, 3, 10, 11, 12, 13};
    std::string expected = marker_bytes(32, true);
    for (const float v : values) expected += float_bytes(v, true);
    expected += marker_bytes(32, true);
    EXPECT_EQ(got, expected) << (reversed ? "rows from the north" : "rows from the south");
  }
}

}  // namespace
}  // namespace kelvora
