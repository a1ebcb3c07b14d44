// The GrADS data set a run makes, as the descriptor and the conversion both read it: its variables,
// each a list of input segments in time order, its grid, levels and time line, and the layout of
// its data files.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/dates.h"
#include "model/file_identity.h"
#include "model/grid.h"
#include "model/in_place.h"
#include "model/placement.h"
#include "model/read_plan.h"
#include "model/selection.h"

namespace kelvora {

// The time steps of one input that make a stretch of a variable's time line.
struct Segment {
  std::string path;      // the input file
  std::string variable;  // its netCDF variable
  Window steps;          // its time steps, from 1 (months or weeks of a climatology)
  // What the progress lines name it, and the steps of the variable's series before the input's
  // first, so that they count the series' steps: its step s is the series' step offset + s.
  std::string description;
  int offset = 0;
  // Where each output row, column and level lies in the input, decided once for the data set.
  Placement placement;
  std::optional<FileIdentity> identity;  // the input as it was when the run opened it
  int member = 0;                        // the data set's member it gives, from 0
  int stored_member = 0;  // that member along the input's own member dimension, from 0; 0 for none
  ReadStorage storage = {};  // how the input stores the field, as its check found
  bool operator==(const Segment&) const = default;
};

// One GrADS variable.
struct Variable {
  std::string name;         // as the descriptor declares it
  std::string description;  // the rest of its VARS line, and what the progress lines name
  bool levelled = false;    // a field with the data set's levels, not a single one
  std::vector<Segment> segments;  // member by member, each member's in time order
  // The CF standard_name of the netCDF variable, which tells the components of a vector along the
  // grid's own axes (x_wind, ...) from those along the earth's; empty where it has none.
  std::string standard_name = {};
  bool operator==(const Variable&) const = default;
};

// Times of the data set's time axis: `count` of them from its time `first` (from 0).
struct TimeSpan {
  int first = 0;
  int count = 0;
  bool operator==(const TimeSpan&) const = default;
};

// A member of the data set's ensemble, GrADS's E: every variable has each member.
struct Member {
  std::string name;  // as the descriptor's EDEF names it
  std::string from;  // what the -v report names it after: its input, or its label in the input
  // The times a member of a lagged ensemble has, which start or end elsewhere than the data set's
  // (a forecast started on another day); none where it has every time of the data set.
  std::optional<TimeSpan> span = std::nullopt;
  bool operator==(const Member&) const = default;
};

// Dates of a time line: its steps from the first date by one step.
struct TimeLine {
  int count = 1;
  Date first;
  TimeStep step;
  bool noleap = false;  // GrADS's 365-day calendar
  // The day of the month of the inputs' dates where `first` is shown on another (the 28th),
  // since GrADS's months run a later day into the next month; 0 where it is their own.
  int file_day = 0;
  bool operator==(const TimeLine&) const = default;
};

// The data set's time axis: months or weeks of the climatological year 1900 from `first`, or the
// inputs' own dates.
struct Times {
  TimeKind kind = TimeKind::months;
  int first = 1;  // the first month or week
  int count = 12;
  std::optional<TimeLine> dates;  // for steps by index
  bool operator==(const Times&) const = default;
};

// One data file of the data set and the times it holds: the only one, or, for a data set of a
// file a period or a member, that of one period or member (or both).
struct DataFile {
  std::string path;    // the data file's name, a period's and a member's filled into the template
  int first_time = 0;  // of the data set, from 0
  int times = 0;
  // Already there as this run would write it (the stamp beside it says so): not written again.
  bool kept = false;
  int member = -1;  // the one member it holds, from 0; -1 for a file of every member
  bool operator==(const DataFile&) const = default;
};

// What a data set of a file a period joins of the one its folder holds: the periods of other
// inputs found there (as their stamps say), kept as they are, and the time line of the whole data
// set, which the descriptor declares; the data set's `times` and `files` are this run's.
struct JoinedPeriods {
  TimeLine line;                // through every period, the found and this run's
  int first_time = 0;           // of this run's times on `line`
  std::vector<DataFile> files;  // the periods of other inputs, each at its times on `line`
  // Periods found whose times this run's inputs now hold, under other names (a file of one
  // month before its year was whole): GrADS never reads them, and they are left as they are.
  std::vector<std::string> superseded;
  bool operator==(const JoinedPeriods&) const = default;
};

// How the values lie in the data files.
enum class Form { binary, text };
enum class ByteOrder { native, little, big };
struct DataLayout {
  Form form = Form::binary;
  ByteOrder byte_order = ByteOrder::native;
  bool records = false;           // each 2-D field a Fortran record, with 4-byte markers
  // A data file a period, the name of each made from the data file's name by GrADS's template
  // (such as "%y4%m2": the year and the month); empty for one data file.
  std::string period_template;
  // A data file a member of the ensemble, named after it by GrADS's "%e" (before the period):
  // GrADS finds the members of a lagged ensemble on their own dates only in files of their own,
  // and the periods of an ensemble only in files of a member and period.
  bool file_a_member = false;
  bool operator==(const DataLayout&) const = default;

  // Several data files, whose names GrADS makes from the descriptor's template.
  bool templated() const { return file_a_member || !period_template.empty(); }
};

// How GrADS interpolates a field of a native grid onto the latitude-longitude grid it shows (the
// PDEF): by its own formulas for a projection it knows (ROTLL, LCC, NPS), or from the native i
// and j of every point shown, which a supplementary file holds (BILIN).
struct Pdef {
  enum class Kind { rotll, lcc, nps, bilin };
  Kind kind = Kind::bilin;
  // What the PDEF line gives after the kind, in its order: for ROTLL the pole's longitude and
  // latitude, the steps and the first point in rotated degrees; for LCC the reference point's
  // latitude and longitude and its i and j, the two true latitudes, the standard longitude and
  // the steps in metres; for NPS the pole's i and j, the longitude straight below it and the
  // step in km. None for BILIN.
  std::vector<double> parameters;
  // GrADS turns the vector pairs from the grid's axes to the earth's by its own formulas: ROTLLR
  // and LCCR rather than ROTLL and LCC (NPS turns them as it is, BILIN by the points file).
  bool rotates = false;
  bool operator==(const Pdef&) const = default;

  // The kind as the PDEF line names it.
  const char* name() const {
    static const char* const NAMES[] = {"ROTLL", "LCC", "NPS", "BILIN"};
    static const char* const ROTATING[] = {"ROTLLR", "LCCR", "NPS", "BILIN"};
    return (rotates ? ROTATING : NAMES)[static_cast<int>(kind)];
  }
};

// A data set of a native grid as GrADS shows it.
struct Display {
  RectilinearGrid grid;  // the XDEF and YDEF points
  Pdef pdef;
  std::string points_file;  // BILIN's supplementary file, as named; empty for the others
  // The GrADS variables that hold the two components of a vector along the grid's x and y, in
  // pairs (the x component first), which GrADS turns to the earth's east and north (VECTORPAIRS).
  std::vector<std::pair<std::string, std::string>> vector_pairs = {};
  bool operator==(const Display&) const = default;
};

struct DataSet {
  std::string title;            // the descriptor's TITLE; empty: the half-degree climatologies'
  std::string data_file;        // as the user named it
  std::string descriptor_file;  // likewise
  Grid grid;                    // the points written: the window of the inputs' grid
  std::optional<Display> display;  // for a native grid: how GrADS shows it
  std::vector<double> levels;   // the levels written, bottom up; none without 4-D fields
  Times times;
  std::vector<Variable> variables;
  // The members of its ensemble, in the order the data files hold them; none for a data set
  // without one, which holds a single member.
  std::vector<Member> members;
  DataLayout layout;
  // The data files, member by member and in time order: one holding every time, or one a period,
  // a member, or a member and period.
  std::vector<DataFile> files;
  // Of a data set of a file a period that adds to the one its folder holds.
  std::optional<JoinedPeriods> joined;
  bool raw = false;  // values exactly as stored, with no missing-value or packing rules
  // Read by GrADS from the inputs themselves, with no data file of its own: `files` are then the
  // inputs, each one kept as it is, and `grid` the points as the inputs store them.
  std::optional<InPlaceReading> in_place;
  bool operator==(const DataSet&) const = default;

  // Fields of one time step: a level of each levelled variable, one of each other.
  int fields_a_time() const;
  // The members every variable has: one where the data set has no ensemble.
  int member_count() const { return members.empty() ? 1 : static_cast<int>(members.size()); }
  // The times of member `member` (from 0): every time, but for a member of a lagged ensemble.
  TimeSpan span_of(int member) const;
  // True for a lagged ensemble: a member that lacks some of the data set's times.
  bool lagged() const;
  // The data file (from 0, of `files`) that holds time `index` (from 0) of member `member`.
  int file_of(int member, int index) const;
};

}  // namespace kelvora
