// The data files of a member each.
#include "output/member_files_writer.h"

#include "model/failure.h"
#include "model/member_files.h"
#include "model/periods.h"
#include "model/text.h"
#include "output/descriptor.h"
#include "output/output_conflicts.h"

namespace kelvora {

// Keeps a reference to `data`, which must outlive the writer; begin only asks it whether the
// output is direct.
MemberFilesWriter::MemberFilesWriter(OutputFile& data, std::vector<std::string> inputs)
    : data_(data), inputs_(std::move(inputs)) {}

void MemberFilesWriter::begin(const DataSet& data_set) {
  DataFilesWriter::begin(data_set);
  if (data_.is_direct()) {
    throw Failure::error(
        "kelvora: the members of a lagged ensemble start or end on other dates, which GrADS "
        "finds only in a data file for each member, named after " +
        shell_word(data_set.data_file) + ", which is no file\n");
  }
  // GrADS fills every code it knows in a template's path, wherever it stands.
  const std::string named =
      data_set_path(templated_name(data_set.data_file, "#"), data_set.descriptor_file);
  // The "#" stands where descriptor_lines puts the template's own codes, so a % found here comes
  // from the folders or the name given: "100%.dat" is refused.
  if (named.find('%') != std::string::npos) {
    throw Failure::error("kelvora: the data files of a lagged ensemble cannot be named after " +
                         shown(data_set.data_file) +
                         ": GrADS reads each % in a template's path as a code of its own, and "
                         "would look for other files; name them without %\n");
  }
  // Made once for all members, so the inputs are not looked up again for each file.
  const InputFiles inputs(inputs_);
  for (const DataFile& file : data_set.files) {
    refuse_clobbering(file.path, data_set.descriptor_file, inputs);
    // Files are added in the order of the data set's, since output_of takes a file's number as its
    // index here. A deque growing at its end leaves its elements in place, so pointers handed out
    // stay good.
    refuse_unless_file(files_.emplace_back(file.path));
  }
}

// Empty until begin has filled `files_`.
std::vector<OutputFile*> MemberFilesWriter::outputs() {
  std::vector<OutputFile*> all;
  for (OutputFile& file : files_) all.push_back(&file);
  return all;
}

// Builds the path as begin's check does, with the layout's real codes for "#".
DescriptorLines MemberFilesWriter::descriptor_lines() const {
  const DataSet& set = data_set();
  std::vector<std::string> options = {"template"};
  for (const std::string& keyword : encoding().options()) options.push_back(keyword);
  return {
      data_set_path(templated_name(set.data_file, file_template(set.layout)), set.descriptor_file),
      options,
      {}};
}

}  // namespace kelvora
