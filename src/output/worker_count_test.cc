// The memory a worker needs, from its largest read and chunks, and the bound it sets on the
// workers.
#include "output/worker_count.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/field_block.h"
#include "output/workers.h"

namespace kelvora {
namespace {

constexpr std::uint64_t MIB = 1u << 20;

StoredField half_degree(std::optional<Chunking> chunks, bool compressed) {
  StoredField stored;
  stored.grid = half_degree_grid();
  stored.chunks = chunks;
  stored.compressed = compressed;
  return stored;
}

// Every row and column of the half-degree grid, as stored.
Placement whole_grid() {
  Selection s;
  s.columns = {1, 720, 1}, s.rows = {1, 360, 1};
  return place_fields(half_degree_grid(), FileLayout{}, s, Levels{});
}

Segment segment_of(int weeks) {
  Segment segment;
  segment.path = segment.description = "a.nc", segment.variable = "var";
  segment.steps = {1, weeks, 1};
  segment.placement = whole_grid();
  return segment;
}

TEST(WorkerCount, AWorkerNeedsItsLargestReadAndRoomForAChunk) {
  const std::uint64_t field = 720 * 360 * 4;
  const struct Case {
    const char* name;
    StoredField stored;
    std::uint64_t least, most;  // beyond what any worker holds
  } cases[] = {
      {"classic: one field", half_degree(std::nullopt, false), field, field},
      // 26 weeks of a chunk's rows across the grid as one read, a chunk of 180 rows stored and
      // inflated beside it.
      {"deflated, chunks of 26 weeks and half the rows", half_degree(Chunking{26, 1, 180}, true),
       26 * field + 2 * 13 * field, 26 * field + 2 * 13 * field},
      // One chunk of all 52 weeks: a read takes it whole, far beyond the budget of a read.
      {"one chunk of every week", half_degree(Chunking{52, 1, 360}, true), 52 * field,
       3 * 52 * field},
  };
  for (const Case& c : cases) {
    const std::uint64_t need = worker_memory(c.stored, whole_grid(), {1, 52, 1});
    EXPECT_GE(need, c.least + 8 * MIB) << c.name;
    EXPECT_LE(need, c.most + 32 * MIB) << c.name;
  }
}

// Opens every segment as a half-degree field in one chunk of `weeks` weeks.
class ChunkedOpener final : public InputOpener {
 public:
  explicit ChunkedOpener(int weeks) : weeks_(weeks) {}
  std::unique_ptr<FieldSource> open(const Segment&) const override {
    struct Source final : FieldSource {
      StoredField field;
      const StoredField& stored() const override { return field; }
      void read(const ReadBox&, FieldBlock&) override {}
      void finish() override {}
    };
    auto source = std::make_unique<Source>();
    source->field = half_degree(Chunking{weeks_, 1, 360}, true);
    return source;
  }
  void close_all() const override {}

 private:
  int weeks_;
};

TEST(WorkerCount, TheMemoryAvailableBoundsTheDefault) {
  const std::uint64_t available = memory_available();
  ASSERT_GT(available, 0u) << "no MemAvailable in /proc/meminfo";
  DataSet one_week, many_weeks;
  // Chunks so large that memory holds one worker, or a few, and small ones that leave the cores.
  const int weeks =
      static_cast<int>(std::min<std::uint64_t>(available / (720 * 360 * 4) / 2, 1 << 20));
  one_week.variables.push_back({"a", "a.nc", false, {segment_of(1)}});
  many_weeks.variables.push_back({"a", "a.nc", false, {segment_of(weeks)}});
  const WorkerBound large = worker_bound(many_weeks, ChunkedOpener(weeks), 0);
  EXPECT_LE(large.workers, 2) << large.each;
  EXPECT_GE(large.workers, 1);
  const WorkerBound small = worker_bound(one_week, ChunkedOpener(1), 0);
  EXPECT_EQ(small.workers, available_cores());
  EXPECT_FALSE(small.asked);
  const WorkerBound asked = worker_bound(one_week, ChunkedOpener(1), 64);
  EXPECT_EQ(asked.workers, 64);
  EXPECT_TRUE(asked.asked);
}

}  // namespace
}  // namespace kelvora
