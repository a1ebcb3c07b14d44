// The reads of whole chunks: every chunk a selection meets read once, in boxes a worker can share.
#include "model/read_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "model/field_block.h"

namespace kelvora {
namespace {

struct Case {
  const char* name;
  std::optional<Chunking> chunks;
  Window steps;             // stored steps from 1
  RowSelection rows;        // stored rows from 0
  std::vector<int> levels;  // stored levels of the output levels, bottom up
  int row_length;
  bool whole_fields;
};

const Case CASES[] = {
    {"classic", std::nullopt, {1, 12, 1}, {0, 1, 360}, {0}, 720, false},
    {"classic, levels turned, steps apart",
     std::nullopt,
     {2, 11, 3},
     {5, 2, 100},
     {6, 4, 2},
     720,
     false},
    {"one chunk per field", Chunking{1, 1, 360}, {1, 52, 1}, {0, 1, 360}, {0}, 720, false},
    {"small chunks across weeks", Chunking{13, 1, 90}, {1, 52, 1}, {0, 1, 360}, {0}, 720, false},
    {"from inside a chunk, steps apart",
     Chunking{5, 1, 90},
     {3, 12, 2},
     {1, 3, 110},
     {0},
     720,
     false},
    {"a stride past the chunks", Chunking{2, 1, 10}, {1, 30, 7}, {3, 25, 14}, {0}, 720, false},
    {"1/12 degree, three steps a chunk",
     Chunking{3, 1, 720},
     {1, 12, 1},
     {0, 1, 2160},
     {0},
     4320,
     false},
    {"hourly, the library's chunks",
     Chunking{124, 1, 121},
     {1, 744, 1},
     {0, 1, 721},
     {0},
     1440,
     false},
    {"hourly, a window of rows",
     Chunking{124, 1, 121},
     {100, 700, 1},
     {200, 1, 300},
     {0},
     1440,
     false},
    {"levels in one chunk",
     Chunking{1, 37, 721},
     {1, 8, 1},
     {0, 1, 721},
     {0, 5, 10, 15, 20},
     1440,
     false},
    {"levels in one chunk, turned",
     Chunking{1, 37, 721},
     {1, 4, 1},
     {0, 1, 721},
     {36, 34, 32},
     1440,
     false},
    {"levels in chunks of 13",
     Chunking{1, 13, 241},
     {1, 24, 1},
     {0, 1, 241},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
     480,
     false},
    {"one chunk of 120 steps, larger than a read",
     Chunking{120, 1, 721},
     {1, 120, 1},
     {0, 1, 721},
     {0},
     1440,
     false},
    {"in order: hourly", Chunking{124, 1, 121}, {1, 744, 1}, {0, 1, 721}, {0}, 1440, true},
    {"in order: levels in chunks of 13",
     Chunking{1, 13, 241},
     {1, 6, 1},
     {0, 1, 241},
     {20, 15, 10, 5, 0},
     480,
     true},
    {"in order: classic levels", std::nullopt, {1, 3, 1}, {0, 1, 360}, {0, 1, 2}, 720, true},
};

// Every selected step, level and row is read exactly once, and in whole chunks: no chunk is met
// by two reads, so none is inflated twice. A read keeps within the budget where a run of chunks
// across the rows allows; one for a field not in chunks holds one field, and one for a reader in
// the data file's order whole fields at every level.
TEST(ReadPlan, EveryChunkMetByOneReadAndEveryValueReadOnce) {
  for (const Case& c : CASES) {
    Placement p;
    p.rows = c.rows, p.levels = c.levels, p.row_length = c.row_length;
    const ReadPlan plan(p, c.steps, c.chunks, sizeof(float), c.whole_fields);
    ASSERT_EQ(plan.steps(), c.steps.count()) << c.name;
    std::map<std::tuple<int, int, int>, int> read;  // step, level, row
    std::map<std::tuple<int, int, int>, int> met;   // by chunk
    std::set<int> bands;
    const std::vector<int> starts = plan.band_starts();
    ASSERT_FALSE(starts.empty()) << c.name;
    for (std::size_t b = 0; b < starts.size(); ++b) {
      const int end = plan.band_end(starts[b]);
      EXPECT_EQ(end, b + 1 < starts.size() ? starts[b + 1] : plan.steps()) << c.name;
      std::set<std::tuple<int, int, int>> by_band;
      for (const ReadBox& box : plan.boxes(starts[b])) {
        EXPECT_EQ(box.first_time, c.steps.first + starts[b] * c.steps.stride) << c.name;
        EXPECT_EQ(box.times, end - starts[b]) << c.name;
        const std::size_t bytes = std::size_t{4} * box.times * box.levels * box.rows.count *
                                  static_cast<std::size_t>(c.row_length);
        if (!c.chunks) {
          EXPECT_EQ(box.times * box.levels, 1) << c.name;
          EXPECT_EQ(box.rows.count, c.rows.count) << c.name;
        } else if (c.whole_fields) {
          EXPECT_EQ(box.levels, static_cast<int>(c.levels.size())) << c.name;
          EXPECT_EQ(box.rows.count, c.rows.count) << c.name;
        } else if (bytes > FIELD_BLOCK_BUDGET) {
          // No more than one run of chunks across the rows.
          EXPECT_EQ(box.rows.first / c.chunks->rows,
                    (box.rows.first + (box.rows.count - 1) * box.rows.stride) / c.chunks->rows)
              << c.name;
        }
        for (int t = 0; t < box.times; ++t) {
          for (int l = 0; l < box.levels; ++l) {
            for (int r = 0; r < box.rows.count; ++r) {
              const int step = box.first_time + t * box.time_stride;
              const int level = box.first_level + l * box.level_stride;
              const int row = box.rows.first + r * box.rows.stride;
              ++read[{step, level, row}];
              if (!c.chunks) continue;
              by_band.insert(
                  {(step - 1) / c.chunks->times, level / c.chunks->levels, row / c.chunks->rows});
            }
          }
        }
      }
      for (const auto& chunk : by_band) ++met[chunk];
    }
    for (const auto& [chunk, reads] : met) {
      EXPECT_EQ(reads, 1) << c.name << ": chunk " << std::get<0>(chunk) << "," << std::get<1>(chunk)
                          << "," << std::get<2>(chunk);
    }
    std::size_t expected = 0;
    for (int s = c.steps.first; s <= c.steps.last; s += c.steps.stride) {
      for (const int level : c.levels) {
        for (int r = 0; r < c.rows.count; ++r) {
          ++expected;
          EXPECT_EQ((read[{s, level, c.rows.first + r * c.rows.stride}]), 1)
              << c.name << ": step " << s << " level " << level << " row " << r;
        }
      }
    }
    EXPECT_EQ(read.size(), expected) << c.name;
  }
}

// Boxes within one band, counted: the reads that a worker can be given a part of.
TEST(ReadPlan, ReadsOfWellKnownFiles) {
  struct Known {
    const char* name;
    std::optional<Chunking> chunks;
    Window steps;
    int rows, row_length;
    std::size_t bands, boxes_a_band;
  };
  const Known cases[] = {
      // 12 steps of 4320 x 2160 in chunks of 3 x 720 x 1440: four bands, three rows of chunks.
      {"1/12 degree", Chunking{3, 1, 720}, {1, 12, 1}, 2160, 4320, 4, 3},
      {"hourly 0.25 degree, the library's chunks",
       Chunking{124, 1, 121},
       {1, 744, 1},
       721,
       1440,
       6,
       6},
      {"weekly, chunks of 13 weeks", Chunking{13, 1, 90}, {1, 52, 1}, 360, 720, 4, 1},
      {"classic month", std::nullopt, {1, 744, 1}, 721, 1440, 744, 1},
      {"one chunk of 120 steps", Chunking{120, 1, 721}, {1, 120, 1}, 721, 1440, 1, 1},
  };
  for (const Known& k : cases) {
    Placement p;
    p.rows = {0, 1, k.rows}, p.row_length = k.row_length;
    const ReadPlan plan(p, k.steps, k.chunks, sizeof(float), false);
    EXPECT_EQ(plan.band_starts().size(), k.bands) << k.name;
    EXPECT_EQ(plan.boxes(0).size(), k.boxes_a_band) << k.name;
  }
}

}  // namespace
}  // namespace kelvora
