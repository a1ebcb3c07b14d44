// The outputs of a data set, one writer for each form: a writer owns its files and its lines of
// the descriptor, and puts each field where its form says. The plain data file, the data file a
// period (GrADS's template) and, in the values of each, binary floats of a byte order (with Fortran
// records or not) or lines of text are writers and encodings behind this one interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/data_set.h"
#include "model/field_block.h"
#include "model/in_place.h"
#include "model/placement.h"
#include "output/output_file.h"

namespace kelvora {

// Rows of one field of the data set, as one read delivers them.
struct FieldRows {
  int variable = 0;  // of the data set, from 0
  int member = 0;    // of the variable's members, from 0
  int time = 0;      // of the data set, from 0
  int level = 0;     // of the data set's levels, from 0 (0 for a field without levels)
  const FieldBlock* block = nullptr;
  int block_time = 1;   // the block's time step that holds them
  int block_level = 0;  // the block's level that holds them, from 0
  // The first of the block's rows among the rows the placement selects, from 0.
  int first_row = 0;
  const Placement* placement = nullptr;  // where the field's rows and columns lie in the block
};

// What the descriptor says of a data set that GrADS reads from its inputs themselves: the lines
// that follow DSET (its DTYPE, UNPACK), the UNDEF line's value and attribute in place of
// kelvora's marker, and for each variable where it lies in its input, in its VARS record.
struct InputLines {
  std::vector<std::string> lines;
  std::string undef;
  std::vector<InPlaceVariable> sources;
};

// What a writer says in the descriptor: where GrADS finds the values, as the DSET line names it
// from the descriptor's folder, and how they lie, as OPTIONS keywords; how it reads the inputs,
// where it reads them (empty for data files).
struct DescriptorLines {
  std::string data_path;
  std::vector<std::string> options;
  InputLines inputs;
};

class DataSetWriter {
 public:
  virtual ~DataSetWriter() = default;

  // Lays out the outputs of `data_set`, which stays with the writer until it finishes. Creates no
  // file: outputs() are made and opened with the run's other outputs, before anything is written.
  virtual void begin(const DataSet& data_set) = 0;
  // Its outputs, in the order they are put in place.
  virtual std::vector<OutputFile*> outputs() = 0;
  virtual DescriptorLines descriptor_lines() const = 0;
  // Bytes of one field in a data file.
  virtual std::uint64_t field_bytes() const = 0;
  // True where the fields must come in the data file's order, which is then the order they are
  // written in: a pipe or a device. Otherwise each goes to its own place, in any order, also from
  // several processes at once.
  virtual bool in_order() const = 0;
  virtual void write_field(const FieldRows& rows) = 0;
  // Writes what follows the fields, and closes every output.
  virtual void finish() = 0;
};

}  // namespace kelvora
