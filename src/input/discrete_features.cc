// Tells a file of CF discrete sampling geometries by its featureType.
#include "input/discrete_features.h"

#include <netcdf.h>

#include "input/attributes.h"
#include "model/failure.h"

namespace kelvora {
namespace {

// CF's feature types, and what a file of each holds.
struct FeatureType {
  const char* name;
  const char* holds;
};
constexpr FeatureType FEATURE_TYPES[] = {
    {"point", "observations at scattered points"},
    {"timeSeries", "time series at stations"},
    {"trajectory", "observations along trajectories"},
    {"profile", "vertical profiles"},
    {"timeSeriesProfile", "profiles at stations"},
    {"trajectoryProfile", "profiles along trajectories"},
};

// CF compares feature types without regard to case.
bool same_name(const std::string& a, const char* b) {
  std::size_t k = 0;
  for (; k < a.size() && b[k] != '\0'; ++k) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return k == a.size() && b[k] == '\0';
}

}  // namespace

void refuse_discrete_features(int ncid, const std::string& path) {
  const std::string type = text_attribute(ncid, NC_GLOBAL, "featureType");
  for (const FeatureType& feature : FEATURE_TYPES) {
    if (!same_name(type, feature.name)) continue;
    throw Failure::input("kelvora", path,
                         std::string("it holds ") + feature.holds + " (featureType \"" +
                             feature.name +
                             "\"), not fields on a grid of rows and columns, which kelvora reads");
  }
}

}  // namespace kelvora
