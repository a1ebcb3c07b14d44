// The memory a run may take, and the refusal of a read that an input declares larger: a tiny
// file may declare a field of 10^10 values, for which no allocation should be tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/read_plan.h"

namespace kelvora {

// The bytes this process may have: the machine's memory, or less where a limit of the process
// (ulimit -v, -d) says so.
std::uint64_t memory_for_the_run();

// Throws a Failure with status 3, "kelvora: big.nc: reading "t" takes 40000000000 bytes at once
// (1 step of 100000 rows of 100000 values), more than the 15.6 GiB of memory this run may have",
// where a read of `box` (rows of `row_length` values, each taking `value_bytes` as read and as
// stored) takes more than memory_for_the_run(), or where `allocated` is false (the system gave
// less).
void refuse_past_memory(const ReadBox& box, std::size_t row_length, std::size_t value_bytes,
                        bool allocated, const std::string& path, const std::string& variable);

}  // namespace kelvora
