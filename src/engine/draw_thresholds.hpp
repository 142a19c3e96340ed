#pragma once
// What a run derives once from the parameters: the thresholds of every event draw (each comparison
// of a draw with a parameter, a sum or a quotient of parameters becomes r < r_limit).

#include <array>

#include "config/model_sizes.hpp"
#include "config/parameters.hpp"
#include "numerics/random_source.hpp"

namespace orvane {

struct DrawThresholds {
  explicit DrawThresholds(const Parameters& p);

  DrawThreshold children_home, all_home, ill_home;  ///< household compliance
  std::array<DrawThreshold, 2> latent_period;       ///< below p1, below p1 + p2
  std::array<DrawThreshold, 3> infectious_period;   ///< below q1, q1 + q2, q1 + q2 + q3
  DrawThreshold show_illness;
  std::array<DrawThreshold, kAgeGroups + 1> hospitalization;  ///< by age group
  std::array<DrawThreshold, kAgeGroups + 1> death;            ///< death / hospitalization, by age group
  DrawThreshold withdrawal_children, withdrawal_adults;
  DrawThreshold mask_compliance;
  std::array<DrawThreshold, kDayKinds> hospital_visit;  ///< hosp-fam-contact-rate / 3, weekday and weekend
  std::array<DrawThreshold, kDayKinds> nursing_visit;   ///< nurs-fam-contact-rate / 3
};

}  // namespace orvane
