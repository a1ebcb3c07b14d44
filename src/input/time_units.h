// The units of time that time coordinates count in, as a UDUNITS-2 unit system of their own.
#pragma once

#include <udunits2.h>

namespace kelvora {

// A unit system holding the units of time of UDUNITS-2's database (second, minute, hour, day,
// week, month, year and the others, by name, plural and symbol, with its prefixes), each with
// the size the database gives it, and the second set, so that ut_parse reads "days since
// 1900-01-01 00:00:0.0 -6:00" as the database would. Built once, through UDUNITS-2's own calls,
// without reading the database's XML files; UDUNITS-2's messages are kept off standard error.
// Null where UDUNITS-2 cannot allocate it.
ut_system* time_unit_system();

}  // namespace kelvora
