#pragma once
// Every value of the keyword files. Pairs hold the weekday value at index 0 and the weekend value at
// index 1; matrices are indexed [age class of the exposed][age class of the contact][pair index],
// from 1. Every field starts at zero.

#include <array>
#include <cstdint>
#include <string>

#include "config/model_sizes.hpp"

namespace orvane {

template <typename T>
using Pair = std::array<T, kDayKinds>;
/// Rows and columns 0 to 6; the files set 1 to 5 and the model reads 1 to 4.
template <typename T>
using PairMatrix = std::array<std::array<Pair<T>, 7>, 7>;

struct Parameters {
  std::int32_t seed = 0;
  std::string title;  ///< at most 49 characters; keeps the line feed of a shorter title line
  std::int32_t simulations = 0;
  std::array<float, 3> latent_period_prob_in_differenet_day{};        ///< latent period 1, 2, 3 days
  std::array<float, 4> infectious_period_prob_in_differenet_day{};    ///< infectious period 3 to 6 days
  std::array<float, kAgeGroups + 1> hospitalization_given_illness{};  ///< by age group 1..9
  std::array<float, kAgeGroups + 1> death_given_illness{};            ///< by age group 1..9
  std::int32_t initial_infectives = 0;
  float theta = 0;  ///< susceptibility factor of a vaccinated person
  float phi = 0;    ///< infectiousness factor of a vaccinated contact
  std::int32_t close_schools_length = 0;
  float illness_incidence_to_close_schools = 0;
  float send_ill_home_if_ill_person_in_household = 0;
  std::int32_t days_before_send_ill_home = 0;
  float send_children_home_if_ill_person_in_household = 0;
  std::int32_t days_before_send_children_home = 0;
  float send_all_hh_home_if_ill_person_in_household = 0;
  std::int32_t days_before_send_all_hh_home = 0;
  std::int32_t face_masks_intervention = 0;
  std::int32_t days_after_symptoms_to_wear = 0;
  float face_masks_compliance = 0;
  float nursing_home_household_members_reduce_duration = 0;
  float nursing_home_duration_reduction = 0;
  float face_mask_effectiveness = 0;
  float withdrawal_fraction_children = 0;
  float withdrawal_fraction_adults = 0;
  std::int32_t infec_days_before_withdraw = 0;
  float withdrawn_home_contact_duration_percentage = 0;
  float show_illness_fraction = 0;
  float infectiousness_factor_when_not_ill = 0;
  Pair<std::int32_t> daycare_contact_rate{};
  Pair<std::int32_t> elementary_school_contact_rate{};
  Pair<std::int32_t> middle_school_contact_rate{};
  Pair<std::int32_t> high_school_contact_rate{};
  Pair<std::int32_t> workplace_contact_rate{};
  Pair<std::int32_t> nursing_contact_rate{};
  Pair<std::int32_t> nurs_work_contact_rate{};
  Pair<std::int32_t> nurs_fam_contact_rate{};
  Pair<std::int32_t> hosp_fam_contact_rate{};
  PairMatrix<float> household_contact_rate{};
  PairMatrix<std::int32_t> community_contact_rate{};
  std::array<std::array<float, 7>, 7> trans_prob{};
  std::int32_t daycare_duration = 0;
  std::int32_t elementary_school_duration = 0;
  std::int32_t middle_school_duration = 0;
  std::int32_t high_school_duration = 0;
  std::int32_t workplace_duration = 0;
  Pair<std::int32_t> nursing_duration{};
  Pair<std::int32_t> nurs_work_duration{};
  Pair<std::int32_t> nurs_fam_duration{};
  Pair<std::int32_t> hosp_fam_duration{};
  PairMatrix<std::int32_t> household_duration{};
  PairMatrix<std::int32_t> community_duration{};
  std::array<float, 6> vaccination_probability{};  ///< by age class 1..5
};

/// Shortens the nursing-home durations and mirrors the four pair matrices below their diagonal.
void adjust_parameters(Parameters& p);

}  // namespace orvane
