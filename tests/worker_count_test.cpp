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

Selection whole_grid(int weeks) {
  Selection s;
  s.columns = {1, 720, 1}, s.rows = {1, 360, 1};
  s.time_kind = TimeKind::weeks, s.times = {1, weeks, 1};
  return s;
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
    const std::uint64_t need = worker_memory(c.stored, whole_grid(52), {1, 52, 1});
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
  DataSet data_set;
  data_set.variables.push_back({"a", "a.nc", false, {{"a.nc", "var", {1, 52, 1}, "a.nc", 0}}});
  // Chunks so large that memory holds one worker, or a few, and small ones that leave the cores.
  const int weeks =
      static_cast<int>(std::min<std::uint64_t>(available / (720 * 360 * 4) / 2, 1 << 20));
  const WorkerBound large = worker_bound(data_set, whole_grid(weeks), ChunkedOpener(weeks), 0);
  EXPECT_LE(large.workers, 2) << large.each;
  EXPECT_GE(large.workers, 1);
  const WorkerBound small = worker_bound(data_set, whole_grid(1), ChunkedOpener(1), 0);
  EXPECT_EQ(small.workers, available_cores());
  EXPECT_FALSE(small.asked);
  const WorkerBound asked = worker_bound(data_set, whole_grid(1), ChunkedOpener(1), 64);
  EXPECT_EQ(asked.workers, 64);
  EXPECT_TRUE(asked.asked);
}

}  // namespace
}  // namespace kelvora
