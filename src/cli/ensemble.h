// The ensemble of a run, GrADS's E: members along a dimension of the inputs, or members in files
// of their own (files of one variable on the same dates), and which GrADS variables they make.
#pragma once

#include <string>
#include <vector>

#include "cli/run_settings.h"
#include "cli/series.h"
#include "model/data_set.h"
#include "model/input_reader.h"

namespace kelvora {

// The GrADS variable of one or several series: one series for all its members, or one for each
// member in files of its own, or one lagged series whose entries are its members.
struct MemberSeries {
  std::vector<int> series;       // of the run's series, in the order of the operands
  bool along_dimension = false;  // its members lie along a dimension of its inputs
  bool lagged = false;           // its members are the entries of its one series, in date order
  bool operator==(const MemberSeries&) const = default;
};

struct Ensemble {
  std::vector<MemberSeries> variables;  // each GrADS variable of the run, in order
  std::vector<Member> members;          // the data set's; none without an ensemble
  bool operator==(const Ensemble&) const = default;
};

// The GrADS variables that `series` make: series of one entry each that read one variable from
// different files on the same dates, of one shape (the roles of its dimensions, as `reader`
// describes each input), make one, members of an ensemble in files of their own, in the order
// of the operands; every other series is one of its own, a lagged one over its entries.
std::vector<MemberSeries> variables_of_series(const InputFileTable& inputs,
                                              const std::vector<Series>& series,
                                              InputReader& reader);

// The part of each path that differs from the others, cut at the ends of words (runs of letters
// and digits): "m1" and "m2" of "tas_m1.nc" and "tas_m2.nc"; empty where a path has no such part.
std::vector<std::string> differing_parts(const std::vector<std::string>& paths);

// The ensemble of the run: the members of `variables`, whose series' entries hold `labels` along
// a member dimension (none where they have none), each variable's members named and checked
// against the others'. Throws a Failure with status 3 where the variables do not share one
// ensemble: a variable without members beside one with, members of other names or (lagged)
// other dates, or files of their own each of which holds members too.
Ensemble ensemble_of(const InputFileTable& inputs, const std::vector<Series>& series,
                     std::vector<MemberSeries> variables,
                     const std::vector<std::vector<std::string>>& labels);

// Throws the Failure (status 3) of ensemble_of for a variable without members beside a lagged
// ensemble, found before the inputs are checked on the ensemble's time axis, which such a
// variable's dates would not span: one of a single file whose field (as `reader` describes it) has
// no member dimension.
void refuse_no_members_beside_lags(const InputFileTable& inputs, const std::vector<Series>& series,
                                   const std::vector<MemberSeries>& variables, InputReader& reader);

// "Members: m1 (tas_m1.nc), m2 (tas_m2.nc)", for the -v report; empty without an ensemble.
std::string members_text(const std::vector<Member>& members);

}  // namespace kelvora
