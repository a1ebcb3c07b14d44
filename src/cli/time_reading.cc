// The time reading of the command line.
#include "cli/time_reading.h"

namespace kelvora {

TimeReading time_reading_given(const RunSettings& s) {
  TimeReading reading;
  reading.dimension = s.time_name;
  reading.given = s.times_given;
  if (s.dated) {
    reading.kind = TimeKind::steps, reading.steps = {s.t1, s.t2, s.tdel};
  } else if (s.weekly) {
    reading.kind = TimeKind::weeks, reading.steps = {s.w1, s.w2, 1};
  } else {
    reading.kind = TimeKind::months, reading.steps = {s.m1, s.m2, 1};
  }
  return reading;
}

}  // namespace kelvora
