// The time units' own unit system against UDUNITS-2's whole database: every spelling the database
// reads as a unit of time, prefixed or not, reads the same here, and nothing else does.
#include "input/time_units.h"

#include <gtest/gtest.h>
#include <udunits2.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kelvora {
namespace {

struct UnitFree {
  void operator()(ut_unit* unit) const { ut_free(unit); }
};
using Unit = std::unique_ptr<ut_unit, UnitFree>;
struct ConverterFree {
  void operator()(cv_converter* converter) const { cv_free(converter); }
};
using Converter = std::unique_ptr<cv_converter, ConverterFree>;

// The database as UDUNITS-2 reads it from its XML files.
ut_system* database() {
  static ut_system* const system = [] {
    ut_set_error_message_handler(ut_ignore);
    return ut_read_xml(nullptr);
  }();
  return system;
}

// What `units` come to in seconds since 2001-01-01 for a few values, as kelvora converts a time
// coordinate; empty where the system reads them as no time.
std::vector<double> seconds_since_2001(ut_system* system, const std::string& units) {
  const Unit unit(ut_parse(system, units.c_str(), UT_ASCII));
  const Unit second(ut_get_unit_by_name(system, "second"));
  const Unit since(second ? ut_offset_by_time(second.get(), ut_encode_time(2001, 1, 1, 0, 0, 0))
                          : nullptr);
  const Converter to(unit && since ? ut_get_converter(unit.get(), since.get()) : nullptr);
  if (!to) return {};
  std::vector<double> values;
  for (const double value : {0.0, 1.0, -7.25, 1e5 + 0.5}) {
    values.push_back(cv_convert_double(to.get(), value));
  }
  return values;
}

// UDUNITS-2 converts a frequency (hertz, becquerel, baud) into a time by its reciprocal, which
// makes a count of them from an origin no date: the time units' system holds none.
bool reciprocal_of_time(const std::vector<double>& seconds) {
  return !seconds.empty() && std::isinf(seconds.front());  // 0 Hz is no time
}

// Every name, plural and symbol in the database's XML files: of its prefixes (`prefixes`) or of
// its units.
std::set<std::string> database_spellings(bool prefixes) {
  ut_status status = UT_SUCCESS;
  const std::filesystem::path folder =
      std::filesystem::path(ut_get_path_xml(nullptr, &status)).parent_path();
  const std::regex tag("<(singular|plural|symbol|name)[^>]*>\\s*([^<\\s]+)\\s*<");
  std::set<std::string> spellings;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const bool of_prefixes = entry.path().filename() == "udunits2-prefixes.xml";
    if (entry.path().extension() != ".xml" || of_prefixes != prefixes) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    for (std::sregex_iterator m(xml.begin(), xml.end(), tag), end; m != end; ++m)
      spellings.insert((*m)[2]);
  }
  return spellings;
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(TimeUnitSystem, ReadsEveryUnitAsTheWholeDatabaseReadsIt) {
  ASSERT_NE(database(), nullptr);
  ASSERT_NE(time_unit_system(), nullptr);
  // kelvora reads the units attribute lower-cased; the spellings as written are tried too.
  std::set<std::string> words;
  const std::set<std::string> spellings = database_spellings(false);
  const std::set<std::string> prefixes = database_spellings(true);
  ASSERT_GT(spellings.size(), 300u) << "the database's files were not found";
  ASSERT_GT(prefixes.size(), 40u) << "the database's prefixes were not found";
  for (const std::string& s : spellings) {
    for (const std::string& w : {s, lowered(s)}) {
      for (const std::string& plural : {w, w + "s", w + "es", w.substr(0, w.size() - 1) + "ies"})
        words.insert(plural);
    }
  }
  // Every prefix, by name or symbol, before every word.
  std::set<std::string> candidates = words;
  for (const std::string& prefix : prefixes) {
    for (const std::string& w : words)
      candidates.insert(prefix + w), candidates.insert(lowered(prefix + w));
  }
  // A few units as files write them: numbers, products, quotients, origins with zones.
  for (const char* units : {"3 hours", "0.5 day", "hour minute/second", "hour/minute", "days*2",
                            "86400 s", "d", "10 min", "weeks", "ks"}) {
    candidates.insert(units);
  }
  // Each of them from one origin; those of time from origins written in other ways too.
  int times = 0;
  for (const std::string& word : candidates) {
    auto expected = seconds_since_2001(database(), word + " since 1900-01-01");
    if (reciprocal_of_time(expected)) expected.clear();
    EXPECT_EQ(seconds_since_2001(time_unit_system(), word + " since 1900-01-01"), expected) << word;
    if (expected.empty()) continue;
    ++times;
    for (const char* origin :
         {" since 1900-01-01 00:00:0.0 -6:00", " since 2000-1-1 12:30:15 utc", " since 19500101",
          " since 0001-01-01 00:00:00", " since -100-01-01", " since 1900-13-45",
          " since 99999-12-31", " since 1582-10-10 12:00", " since 2000-01-01t06:00:00z",
          " since 2000-01-01 00:00:00 +05:30", " since 1970-01-01 00:00:00.5 utc"}) {
      EXPECT_EQ(seconds_since_2001(time_unit_system(), word + origin),
                seconds_since_2001(database(), word + origin))
          << word + origin;
    }
  }
  EXPECT_GT(times, 1000);  // the comparison met the units of time, not only failures
}

}  // namespace
}  // namespace kelvora
