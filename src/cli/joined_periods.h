// A run of a data file a period that adds its periods to the data set its folder holds: the
// periods of other inputs it finds there, checked to agree with its own, the time line through
// all of them, and what the -v report says of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/data_set.h"
#include "model/periods.h"
#include "output/found_periods.h"

namespace kelvora {

// What the folder of a data set's data file holds of it, beside this run's own periods.
struct FolderPeriods {
  std::vector<FoundPeriod> found;       // every period named beside the data file
  std::vector<std::size_t> joining;     // of `found`: those of other inputs, in time order
  std::vector<std::size_t> superseded;  // whose times this run's or a coarser period now holds
  std::vector<std::size_t> unknown;     // that no stamp says what they hold
  std::optional<PeriodUnit> unit;       // the coarsest of those joining
};

// The periods beside the data file of `data_set` (its time line and variables made, its periods
// not yet): those whose times its own inputs hold are its own, or superseded where another span
// names them; the others join it, but those that no stamp describes. A time line of one time,
// whose step no date tells (a day, as a descriptor of one time says), takes the step of those
// that join. Throws a Failure with status 1 where one that would join lies otherwise than this
// run's (another grid, levels, byte order or records, calendar, form of the values, time step or
// variables), naming what differs.
FolderPeriods folder_periods(DataSet& data_set);

// Gives `data_set`, its periods taken under its template, the periods of `folder` that join it
// and the time line through them all (`joined`), and, where others join it, the descriptions of
// its variables from the first input of the whole data set to the last. Throws a Failure with
// status 1 where GrADS would not read every period as it is written: one named after a finer span
// than the data set's, one that holds part of its span where the time line runs through the rest,
// and a file named as a period of it that no stamp describes.
void join_periods(DataSet& data_set, const FolderPeriods& folder);

// The Failure with status 1 where the coarsest span of the periods that join (`folder.unit`)
// would give several segments of a variable one data file, naming the first of them.
[[noreturn]] void refuse_coarser_periods(const DataSet& data_set, const FolderPeriods& folder,
                                         const PeriodFault& fault);

// Throws a Failure with status 1 where the folder no longer holds what this run joins: for a run
// that writes the descriptor (`declares`), where the periods that join are not those it found,
// and for any run, where those there now do not agree with its own. Run under the data set's
// lock, before anything is put in place.
void refuse_changed_periods(const DataSet& data_set, bool declares);

// The lines of the -v report on a data set of a file a period: its span and template, the
// periods found in the folder that join it, those it keeps, those it writes, and those superseded;
// empty for a data set of one data file.
std::string period_report(const DataSet& data_set);

}  // namespace kelvora
