// The units of time as UDUNITS-2's database defines them, built into a unit system by its API.
#include "input/time_units.h"

#include <string>

namespace kelvora {
namespace {

// Each unit of time of the database (udunits2-base, -accepted and -common) by its names, with its
// size in seconds as the database works it out (so "month" is a twelfth of the tropical year, as
// the database has it). A name's plural is its own unless given, as the database forms it.
struct NamedUnit {
  const char* name;
  double seconds;
  const char* plural = nullptr;
};
constexpr NamedUnit NAMED_UNITS[] = {
    {"second", 1},
    {"sec", 1},
    {"minute", 60},
    {"hour", 3600},
    {"day", 86400},
    {"shake", 1e-8},
    {"jiffy", 0.01, "jiffies"},
    {"sidereal_day", 86164.09},
    {"sidereal_hour", 3590.17},
    {"sidereal_minute", 59.83617},
    {"sidereal_second", 0.9972696},
    {"sidereal_year", 31558150},
    {"tropical_year", 31556925.9747},
    {"year", 31556925.9747},
    {"lunar_month", 2551442.8896},
    {"common_year", 31536000},
    {"leap_year", 31622400},
    {"Julian_year", 31557600},
    {"Gregorian_year", 31556952},
    {"sidereal_month", 2360591.5104},
    {"tropical_month", 2360584.6848},
    {"fortnight", 1209600},
    {"week", 604800},
    {"eon", 3.15569259747e16},
    {"month", 2629743.831225},
    {"work_year", 7401600},
    {"work_month", 616800},
};

struct Symbol {
  const char* symbol;
  double seconds;
};
constexpr Symbol SYMBOLS[] = {{"s", 1},     {"min", 60},  {"h", 3600},
                              {"hr", 3600}, {"d", 86400}, {"yr", 31556925.9747}};

// The database's prefixes, by name and by symbol (the micro sign and mu in UTF-8, as it maps them).
struct Prefix {
  const char* name;
  double value;
  const char* symbols[3];
};
constexpr Prefix PREFIXES[] = {
    {"yotta", 1e24, {"Y"}},  {"zetta", 1e21, {"Z"}},
    {"exa", 1e18, {"E"}},    {"peta", 1e15, {"P"}},
    {"tera", 1e12, {"T"}},   {"giga", 1e9, {"G"}},
    {"mega", 1e6, {"M"}},    {"kilo", 1e3, {"k"}},
    {"hecto", 100, {"h"}},   {"deka", 10, {"da"}},
    {"deci", .1, {"d"}},     {"centi", .01, {"c"}},
    {"milli", 1e-3, {"m"}},  {"micro", 1e-6, {"\xC2\xB5", "\xCE\xBC", "u"}},
    {"nano", 1e-9, {"n"}},   {"pico", 1e-12, {"p"}},
    {"femto", 1e-15, {"f"}}, {"atto", 1e-18, {"a"}},
    {"zepto", 1e-21, {"z"}}, {"yocto", 1e-24, {"y"}},
};

// Symbols and names that the database gives to units of other quantities, and which this system
// would otherwise read as a prefix and a unit of time ("cd", the candela, as a centiday; "microns"
// as micro-nanoseconds): they are mapped to a unit of no time, so that they are refused as the
// database refuses them.
constexpr const char* OTHER_SYMBOLS[] = {"cd", "ph", "yd"};
constexpr const char* OTHER_NAMES[] = {"micron", "microns"};

// The unit `seconds` seconds long, mapped to each of its names, or false.
bool add_named(const ut_unit* second, const NamedUnit& named) {
  ut_unit* unit = ut_scale(named.seconds, second);
  const std::string plural = named.plural ? named.plural : std::string(named.name) + "s";
  const bool mapped = unit && ut_map_name_to_unit(named.name, UT_ASCII, unit) == UT_SUCCESS &&
                      ut_map_name_to_unit(plural.c_str(), UT_ASCII, unit) == UT_SUCCESS;
  ut_free(unit);
  return mapped;
}

bool add_symbol(const ut_unit* second, const Symbol& symbol) {
  ut_unit* unit = ut_scale(symbol.seconds, second);
  const bool mapped = unit && ut_map_symbol_to_unit(symbol.symbol, UT_ASCII, unit) == UT_SUCCESS;
  ut_free(unit);
  return mapped;
}

bool add_prefixes(ut_system* system) {
  for (const Prefix& prefix : PREFIXES) {
    if (ut_add_name_prefix(system, prefix.name, prefix.value) != UT_SUCCESS) return false;
    for (const char* symbol : prefix.symbols) {
      if (symbol && ut_add_symbol_prefix(system, symbol, prefix.value) != UT_SUCCESS) return false;
    }
  }
  return true;
}

// OTHER_SYMBOLS and OTHER_NAMES, as a base unit apart from the second.
bool add_other_quantities(ut_system* system) {
  ut_unit* other = ut_new_base_unit(system);
  bool mapped = other != nullptr;
  for (const char* symbol : OTHER_SYMBOLS)
    mapped = mapped && ut_map_symbol_to_unit(symbol, UT_ASCII, other) == UT_SUCCESS;
  for (const char* name : OTHER_NAMES)
    mapped = mapped && ut_map_name_to_unit(name, UT_ASCII, other) == UT_SUCCESS;
  ut_free(other);
  return mapped;
}

ut_system* built() {
  ut_system* system = ut_new_system();
  ut_unit* second = system ? ut_new_base_unit(system) : nullptr;
  bool complete = second && ut_set_second(second) == UT_SUCCESS && add_prefixes(system) &&
                  add_other_quantities(system);
  for (const NamedUnit& named : NAMED_UNITS) complete = complete && add_named(second, named);
  for (const Symbol& symbol : SYMBOLS) complete = complete && add_symbol(second, symbol);
  ut_free(second);
  if (!complete) {
    ut_free_system(system);
    return nullptr;
  }
  return system;
}

}  // namespace

ut_system* time_unit_system() {
  static ut_system* const system = [] {
    ut_set_error_message_handler(ut_ignore);
    return built();
  }();
  return system;
}

}  // namespace kelvora
