// The descriptor of a data set read from its inputs, and no data file.
#include "output/in_place_writer.h"

#include <stdexcept>

#include "model/missing_value.h"
#include "model/text.h"
#include "output/descriptor.h"

namespace kelvora {

std::string input_path(const std::string& path, bool templated,
                       const std::string& descriptor_file) {
  if (path.find("://") != std::string::npos) return path;
  const std::size_t code = templated ? path.find('%') : std::string::npos;
  if (code == std::string::npos) return data_set_path(path, descriptor_file);
  // The folders before the first code are real; the rest is GrADS's to fill in.
  const std::size_t slash = path.rfind('/', code);
  const std::size_t rest = slash == std::string::npos ? 0 : slash + 1;
  const std::string anchor = data_set_path(path.substr(0, rest) + "_", descriptor_file);
  return anchor.substr(0, anchor.size() - 1) + path.substr(rest);
}

namespace {

// "-32767 _FillValue", or the marker of kelvora's data files where no variable needs a value.
std::string undef_text(const InPlaceReading& reading) {
  const std::string value = reading.undef == static_cast<double>(MISSING_VALUE)
                                ? std::string(MISSING_VALUE_TEXT)
                                : format("%.9g", reading.undef);
  return reading.undef_attribute.empty() ? value : value + " " + reading.undef_attribute;
}

}  // namespace

DescriptorLines InPlaceWriter::descriptor_lines() const {
  const InPlaceReading& reading = *data_set_->in_place;
  DescriptorLines lines;
  lines.data_path = input_path(reading.path, reading.templated, data_set_->descriptor_file);
  if (reading.templated) lines.options.push_back("template");
  if (reading.rows_reversed) lines.options.push_back("yrev");
  if (reading.levels_reversed) lines.options.push_back("zrev");
  lines.inputs.lines.push_back("DTYPE   netcdf");
  // GrADS 2.2.1 takes both names or warns; it then warns of a variable that lacks one, and takes
  // the scale 1 or the offset 0 for it.
  if (reading.unpacked) lines.inputs.lines.push_back("UNPACK  scale_factor add_offset");
  lines.inputs.undef = undef_text(reading);
  lines.inputs.sources = reading.variables;
  return lines;
}

void InPlaceWriter::write_field(const FieldRows&) {
  throw std::logic_error("a data set read in place has no field to write");
}

}  // namespace kelvora
