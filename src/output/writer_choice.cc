// The writer that each layout of a data set takes.
#include "output/writer_choice.h"

#include "output/data_files_writer.h"
#include "output/in_place_writer.h"
#include "output/member_files_writer.h"
#include "output/template_writer.h"

namespace kelvora {

// Tests the layouts in a fixed order, the first match winning, and hands the caller ownership of
// the one writer made.
std::unique_ptr<DataSetWriter> make_data_set_writer(const DataSet& data_set, OutputFile& data,
                                                    const std::vector<std::string>& inputs) {
  // Comes first, as this writer is given neither `data` nor `inputs`.
  if (data_set.in_place) return std::make_unique<InPlaceWriter>();
  // Must precede the member test: a layout with both a period template and file_a_member set takes
  // TemplateWriter.
  if (!data_set.layout.period_template.empty())
    return std::make_unique<TemplateWriter>(data, inputs);
  if (data_set.layout.file_a_member) return std::make_unique<MemberFilesWriter>(data, inputs);
  return std::make_unique<PlainWriter>(data);
}

}  // namespace kelvora
