#pragma once
// summary.out: attack rates by age class and vaccination status, their spread over the
// simulations, the rates by age group and the nursing-home shares.

#include <cstdint>
#include <cstdio>
#include <string>

#include "population/community.hpp"
#include "reports/attack_rates.hpp"
#include "reports/outcome_tally.hpp"

namespace orvane {

/// `all_runs.by_age_group` holds the counts by age group summed over all `simulations`.
void write_summary(std::FILE* f, const std::string& title, const AttackRates& rates,
                   const OutcomeTally& all_runs, const Community& community, std::int32_t simulations);

}  // namespace orvane
