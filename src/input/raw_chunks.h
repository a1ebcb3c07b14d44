// The chunks of a netCDF-4 variable read as stored, through HDF5, and inflated by libdeflate, which
// is faster than the zlib the library inflates with: for variables whose only filters are deflate,
// or shuffle and deflate.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvora {

class RawChunks {
 public:
  // The chunks of variable `variable` of the netCDF-4 file `path`, whose dimensions are `lengths`
  // and whose values are of the netCDF type `type`. Null where the variable is stored in a way
  // this reader does not take: other filters, another byte order, no chunks, no HDF5 file.
  static std::unique_ptr<RawChunks> open(const std::string& path, const std::string& variable,
                                         const std::vector<std::size_t>& lengths, int type);
  ~RawChunks();
  RawChunks(const RawChunks&) = delete;
  RawChunks& operator=(const RawChunks&) = delete;

  // Reads what nc_get_vars reads of the variable (`start`, `count` and `stride` for each dimension;
  // a stride of 1 in the last) into `out`, each value in the machine's order, as stored. False
  // where a chunk is not there, was stored without its filters or does not inflate: the library's
  // read then fills it in or says what is wrong.
  bool read(const std::size_t* start, const std::size_t* count, const std::ptrdiff_t* stride,
            void* out);

 private:
  struct Ids;
  RawChunks(std::unique_ptr<Ids> ids, std::vector<unsigned long long> chunk, std::size_t size,
            bool shuffled);

  // Room for a chunk as stored, and inflated where it is not a slab of the read's buffer, for one
  // read: an input held open between reads keeps none.
  struct Scratch;

  // What a read selects: for each dimension its first index, how many and how far apart.
  struct Selection {
    const std::size_t* start;
    const std::size_t* count;
    const std::ptrdiff_t* stride;
  };

  // The values of the chunk that starts at `first`, inflated and unshuffled into `into`, or, when
  // that is null, into the scratch room; null where the chunk cannot be read so. No second
  // chunk-sized buffer is needed: shuffled bytes are put back where they are inflated.
  const unsigned char* inflate(const std::vector<unsigned long long>& first, unsigned char* into,
                               Scratch& scratch);
  // Where the selected values of a chunk lie: the selected part of each dimension ([first, end)
  // of the selection's indices), and the steps between values in the chunk and in the output.
  struct Layout {
    std::vector<std::pair<std::size_t, std::size_t>> part;
    std::vector<std::size_t> chunk_step, out_step;
  };

  // The selected values of the chunk that starts at `first`, copied into `out`.
  bool read_chunk(const std::vector<unsigned long long>& first, const Selection& selection,
                  unsigned char* out, Scratch& scratch);
  // Copies them run by run of the last dimension, at each selected index of the others.
  void copy_runs(const Layout& layout, const std::vector<unsigned long long>& first,
                 const Selection& selection, const unsigned char* values, unsigned char* out) const;

  std::unique_ptr<Ids> ids_;
  std::vector<unsigned long long> chunk_;  // the extent of a chunk in each dimension
  std::size_t value_size_;                 // bytes of a value
  std::size_t chunk_bytes_;                // bytes of an inflated chunk
  bool shuffled_;                          // its bytes grouped by their place in a value
};

}  // namespace kelvora
