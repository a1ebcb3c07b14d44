// Stored chunks read through HDF5, inflated by libdeflate, unshuffled and copied out.
#include "input/raw_chunks.h"

#include <hdf5.h>
#include <libdeflate.h>
#include <netcdf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "input/unshuffle.h"
#include "model/failure.h"
#include "model/text.h"

namespace kelvora {

// The HDF5 file and dataset, and the inflater; closed when the chunks go.
struct RawChunks::Ids {
  hid_t file = -1, dataset = -1;
  libdeflate_decompressor* inflater = nullptr;
  std::string path, variable;  // for the line that says a chunk is damaged
  ~Ids() {
    if (inflater) libdeflate_free_decompressor(inflater);
    if (dataset >= 0) H5Dclose(dataset);
    if (file >= 0) H5Fclose(file);
  }
};

struct RawChunks::Scratch {
  // Room of `size` bytes in `room`, kept as it is when it is large enough.
  static unsigned char* at_least(std::unique_ptr<unsigned char[]>& room, std::size_t& held,
                                 std::size_t size) {
    if (held < size) room = std::make_unique_for_overwrite<unsigned char[]>(size), held = size;
    return room.get();
  }
  std::unique_ptr<unsigned char[]> stored, inflated;
  std::size_t stored_size = 0, inflated_size = 0;
};

namespace {

// An HDF5 id of a property list, type or space, closed when it goes.
struct Held {
  hid_t id;
  herr_t (*close)(hid_t);
  ~Held() {
    if (id >= 0) close(id);
  }
};

// The machine's type of the netCDF type `type`, as the stored values must be to be taken as they
// are, or -1.
hid_t native_type(int type) {
  switch (type) {
    case NC_BYTE:
      return H5T_NATIVE_SCHAR;
    case NC_UBYTE:
      return H5T_NATIVE_UCHAR;
    case NC_SHORT:
      return H5T_NATIVE_SHORT;
    case NC_USHORT:
      return H5T_NATIVE_USHORT;
    case NC_INT:
      return H5T_NATIVE_INT;
    case NC_UINT:
      return H5T_NATIVE_UINT;
    case NC_INT64:
      return H5T_NATIVE_LLONG;
    case NC_UINT64:
      return H5T_NATIVE_ULLONG;
    case NC_FLOAT:
      return H5T_NATIVE_FLOAT;
    case NC_DOUBLE:
      return H5T_NATIVE_DOUBLE;
    default:
      return -1;
  }
}

// The filters are deflate alone, or shuffle and then deflate, as netCDF sets them; `shuffled` says
// which.
bool deflate_alone(hid_t properties, bool& shuffled) {
  const int filters = H5Pget_nfilters(properties);
  if (filters < 1 || filters > 2) return false;
  for (int k = 0; k < filters; ++k) {
    unsigned flags = 0, values[8];
    std::size_t count = std::size(values);
    const H5Z_filter_t filter = H5Pget_filter2(properties, static_cast<unsigned>(k), &flags, &count,
                                               values, 0, nullptr, nullptr);
    if (filter != (k + 1 == filters ? H5Z_FILTER_DEFLATE : H5Z_FILTER_SHUFFLE)) return false;
  }
  shuffled = filters == 2;
  return true;
}

// netCDF names a variable's dataset after it, or, for a variable named like a dimension that it
// does not run along, with a prefix.
hid_t open_dataset(hid_t file, const std::string& variable) {
  for (const std::string& name : {variable, "_nc4_non_coord_" + variable}) {
    if (H5Lexists(file, name.c_str(), H5P_DEFAULT) > 0) {
      return H5Dopen2(file, name.c_str(), H5P_DEFAULT);
    }
  }
  return -1;
}

// The dataset holds `lengths` values of the machine's type `native`, in chunks, whose extents go to
// `chunk`.
bool holds(hid_t dataset, const std::vector<std::size_t>& lengths, hid_t native,
           std::vector<unsigned long long>& chunk) {
  const int rank = static_cast<int>(lengths.size());
  const Held space{H5Dget_space(dataset), H5Sclose};
  const Held type{H5Dget_type(dataset), H5Tclose};
  if (space.id < 0 || type.id < 0 || H5Tequal(type.id, native) <= 0) return false;
  std::vector<hsize_t> extent(lengths.size());
  if (H5Sget_simple_extent_ndims(space.id) != rank ||
      H5Sget_simple_extent_dims(space.id, extent.data(), nullptr) != rank) {
    return false;
  }
  for (int d = 0; d < rank; ++d) {
    if (extent[d] != lengths[d]) return false;
  }
  const Held properties{H5Dget_create_plist(dataset), H5Pclose};
  std::vector<hsize_t> sizes(lengths.size());
  if (properties.id < 0 || H5Pget_layout(properties.id) != H5D_CHUNKED ||
      H5Pget_chunk(properties.id, rank, sizes.data()) != rank) {
    return false;
  }
  chunk.assign(sizes.begin(), sizes.end());
  return true;
}

// The selected indices of one dimension (k from 0: start + k * stride) that fall within the chunk
// from `first` of `extent` indices: [lo, hi).
std::pair<std::size_t, std::size_t> within(std::size_t start, std::size_t count,
                                           std::ptrdiff_t stride, unsigned long long first,
                                           unsigned long long extent) {
  const auto s = static_cast<unsigned long long>(stride);
  const auto up = [&](unsigned long long at) {
    return at <= start ? 0 : std::min<unsigned long long>((at - start + s - 1) / s, count);
  };
  return {up(first), up(first + extent)};
}

}  // namespace

std::unique_ptr<RawChunks> RawChunks::open(const std::string& path, const std::string& variable,
                                           const std::vector<std::size_t>& lengths, int type) {
  const hid_t native = native_type(type);
  if (native < 0 || lengths.empty()) return nullptr;
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // a file it does not take is no fault to print
  auto ids = std::make_unique<Ids>();
  ids->path = path, ids->variable = variable;
  ids->file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (ids->file < 0) return nullptr;
  ids->dataset = open_dataset(ids->file, variable);
  std::vector<unsigned long long> chunk;
  bool shuffled = false;
  if (ids->dataset < 0 || !holds(ids->dataset, lengths, native, chunk)) return nullptr;
  const Held properties{H5Dget_create_plist(ids->dataset), H5Pclose};
  if (properties.id < 0 || !deflate_alone(properties.id, shuffled)) return nullptr;
  ids->inflater = libdeflate_alloc_decompressor();
  if (!ids->inflater) return nullptr;
  return std::unique_ptr<RawChunks>(
      new RawChunks(std::move(ids), std::move(chunk), H5Tget_size(native), shuffled));
}

RawChunks::RawChunks(std::unique_ptr<Ids> ids, std::vector<unsigned long long> chunk,
                     std::size_t size, bool shuffled)
    : ids_(std::move(ids)), chunk_(std::move(chunk)), value_size_(size), shuffled_(shuffled) {
  chunk_bytes_ = value_size_;
  for (const unsigned long long extent : chunk_) chunk_bytes_ *= extent;
}

RawChunks::~RawChunks() = default;

bool RawChunks::read(const std::size_t* start, const std::size_t* count,
                     const std::ptrdiff_t* stride, void* out) {
  const std::size_t rank = chunk_.size();
  if (stride[rank - 1] != 1) return false;  // runs of the last dimension are copied whole
  for (std::size_t d = 0; d < rank; ++d) {
    if (count[d] == 0) return true;
  }
  // Every chunk that holds a selected value, from the first in each dimension, in the file's order.
  std::vector<unsigned long long> first(rank);
  for (std::size_t d = 0; d < rank; ++d) first[d] = start[d] / chunk_[d] * chunk_[d];
  std::vector<unsigned long long> at = first;
  const Selection selection{start, count, stride};
  Scratch scratch;
  for (;;) {
    if (!read_chunk(at, selection, static_cast<unsigned char*>(out), scratch)) return false;
    std::size_t d = rank;
    while (d > 0) {
      --d;
      // The next chunk along this dimension that holds a selected index.
      const std::size_t hi = within(start[d], count[d], stride[d], at[d], chunk_[d]).second;
      if (hi < count[d]) {
        at[d] = (start[d] + hi * static_cast<std::size_t>(stride[d])) / chunk_[d] * chunk_[d];
        break;
      }
      at[d] = first[d];
      if (d == 0) return true;
    }
  }
}

const unsigned char* RawChunks::inflate(const std::vector<unsigned long long>& first,
                                        unsigned char* into, Scratch& scratch) {
  std::vector<hsize_t> offset(first.begin(), first.end());
  hsize_t bytes = 0;
  // Deflate makes no chunk much larger than it was; a larger size is a damaged index, which the
  // library's read reports.
  if (H5Dget_chunk_storage_size(ids_->dataset, offset.data(), &bytes) < 0 || bytes == 0 ||
      bytes > 2 * chunk_bytes_ + 4096) {
    return nullptr;
  }
  unsigned char* stored = Scratch::at_least(scratch.stored, scratch.stored_size, bytes);
  std::uint32_t skipped = 0;
  if (H5Dread_chunk(ids_->dataset, H5P_DEFAULT, offset.data(), &skipped, stored) < 0 ||
      skipped != 0) {
    return nullptr;
  }
  // Into the buffer it is read into where it is a slab of it, and unshuffled there.
  unsigned char* values =
      into ? into : Scratch::at_least(scratch.inflated, scratch.inflated_size, chunk_bytes_);
  std::size_t made = 0;
  const libdeflate_result inflating =
      libdeflate_zlib_decompress(ids_->inflater, stored, bytes, values, chunk_bytes_, &made);
  // A stream that ends short of the chunk, or runs past it, is a damaged chunk, which the
  // library's read would hand on as values, with whatever its room held.
  const bool longer = inflating == LIBDEFLATE_INSUFFICIENT_SPACE;
  if (longer || (inflating == LIBDEFLATE_SUCCESS && made != chunk_bytes_)) {
    const std::string size = longer ? format("more than the %zu bytes it holds", chunk_bytes_)
                                    : format("%zu bytes, not the %zu it holds", made, chunk_bytes_);
    throw Failure::input("kelvora", ids_->path,
                         format("a chunk of \"%s\" inflates to %s: the file is damaged",
                                ids_->variable.c_str(), size.c_str()));
  }
  if (inflating != LIBDEFLATE_SUCCESS) return nullptr;
  if (shuffled_) unshuffle_in_place(values, chunk_bytes_, value_size_);
  return values;
}

bool RawChunks::read_chunk(const std::vector<unsigned long long>& first, const Selection& selection,
                           unsigned char* out, Scratch& scratch) {
  const std::size_t rank = chunk_.size();
  Layout layout{std::vector<std::pair<std::size_t, std::size_t>>(rank),
                std::vector<std::size_t>(rank, 1), std::vector<std::size_t>(rank, 1)};
  bool whole = true;  // the chunk is a slab of `out` as it stands
  for (std::size_t d = rank; d-- > 0;) {
    const std::size_t count = selection.count[d];
    layout.part[d] = within(selection.start[d], count, selection.stride[d], first[d], chunk_[d]);
    if (d + 1 < rank) {
      layout.chunk_step[d] = layout.chunk_step[d + 1] * chunk_[d + 1];
      layout.out_step[d] = layout.out_step[d + 1] * selection.count[d + 1];
    }
    whole = whole && layout.part[d].second - layout.part[d].first == chunk_[d] &&
            (chunk_[d] == 1 || selection.stride[d] == 1) && (d == 0 || count == chunk_[d]);
  }
  unsigned char* slab = out + layout.part[0].first * layout.out_step[0] * value_size_;
  const unsigned char* values = inflate(first, whole ? slab : nullptr, scratch);
  if (values && !whole) copy_runs(layout, first, selection, values, out);
  return values != nullptr;
}

void RawChunks::copy_runs(const Layout& layout, const std::vector<unsigned long long>& first,
                          const Selection& selection, const unsigned char* values,
                          unsigned char* out) const {
  const std::size_t rank = chunk_.size(), inner = rank - 1;
  std::vector<std::size_t> k(rank);
  for (std::size_t d = 0; d < rank; ++d) k[d] = layout.part[d].first;
  const std::size_t run = (layout.part[inner].second - layout.part[inner].first) * value_size_;
  for (;;) {
    std::size_t from = selection.start[inner] + k[inner] - first[inner], to = k[inner];
    for (std::size_t d = 0; d < inner; ++d) {
      const auto stride = static_cast<std::size_t>(selection.stride[d]);
      from += (selection.start[d] + k[d] * stride - first[d]) * layout.chunk_step[d];
      to += k[d] * layout.out_step[d];
    }
    std::memcpy(out + to * value_size_, values + from * value_size_, run);
    std::size_t d = inner;
    for (; d > 0; --d) {
      if (++k[d - 1] < layout.part[d - 1].second) break;
      k[d - 1] = layout.part[d - 1].first;
    }
    if (d == 0) return;
  }
}

}  // namespace kelvora
