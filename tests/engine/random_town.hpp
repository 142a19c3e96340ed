#pragma once
// Random towns, parameters and mid-epidemic states for comparing the fast exposure step with the
// reference one: every field the exposure rules read takes ordinary and edge values, with the
// model's own invariants kept (a mask factor is 0 or the mask's effectiveness).

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_harness.hpp"
#include "population/school_id.hpp"

namespace orvane::testing {

/// The shape of a random town.
struct TownShape {
  std::int32_t households = 100;
  /// Weights of the file's six age classes 1 to 6 (1: class 1, 2-4: class 2, 5: class 3, 6: class 4).
  std::array<int, 6> age_weights = {6, 4, 4, 4, 50, 14};
  int max_household_size = 7;
};

class RandomTown {
 public:
  explicit RandomTown(std::uint32_t seed) : gen_(seed) {}

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(gen_); }
  float probability() {
    switch (uniform(0, 5)) {
      case 0:
        return 0.0f;
      case 1:
        return 1.0f;
      default:
        return std::uniform_real_distribution<float>(0.0f, 1.0f)(gen_);
    }
  }

  /// A population file of the given shape: households of 1 to max_household_size persons, pupils at
  /// the schools the household count gives (some with ids beyond the levels), workers at random
  /// workplaces, nursing-home residents with every folded resident value, and staff.
  std::string population(const TownShape& shape) {
    const PlaceCounts counts = derive_place_counts(shape.households);
    std::discrete_distribution<int> age(shape.age_weights.begin(), shape.age_weights.end());
    std::vector<Row> rows;
    for (std::int32_t h = 1; h <= shape.households; ++h) {
      const int size = uniform(1, shape.max_household_size);
      for (int k = 0; k < size; ++k) {
        Row r;
        r.id = static_cast<std::int32_t>(rows.size()) + 1;
        r.household = h;
        r.age6 = age(gen_) + 1;
        r.group = std::min(9, r.age6 + uniform(0, 3));
        r.school = school_id(counts, r.age6);
        if (r.age6 >= 5 && counts.n_workplaces > 0 && chance(0.7))
          r.workplace = uniform(1, counts.n_workplaces);
        if (r.age6 == 6 && chance(0.2)) r.resident = std::array{-1, 1, 1, 2, 3}[uniform(0, 4)];
        if (r.age6 == 5 && chance(0.03)) r.staff = uniform(1, 2);
        rows.push_back(r);
      }
    }
    return population_text(shape.households, rows);
  }

  /// Parameters whose every exposure rule and sampling call can matter, with rates from 0 to a few
  /// dozen (and now and then beyond the 1001 draws of a call).
  Parameters parameters(bool heavy_rates) {
    Parameters p = quiet_parameters();
    const auto rate = [&](int most) { return heavy_rates && chance(0.02) ? 1050 : uniform(0, most); };
    for (int a = 1; a <= kAgeClasses; ++a)
      for (int c = 1; c <= kAgeClasses; ++c) {
        p.trans_prob[a][c] = probability() * 0.3f;
        for (int w = 0; w < kDayKinds; ++w) {
          p.household_contact_rate[a][c][w] = probability() * 2.0f;
          p.household_duration[a][c][w] = uniform(0, 3);
          p.community_contact_rate[a][c][w] = rate(12);
          p.community_duration[a][c][w] = uniform(0, 3);
        }
      }
    for (Pair<std::int32_t>* pair :
         {&p.daycare_contact_rate, &p.elementary_school_contact_rate, &p.middle_school_contact_rate,
          &p.high_school_contact_rate, &p.workplace_contact_rate, &p.nursing_contact_rate,
          &p.nurs_work_contact_rate})
      *pair = {rate(20), rate(20)};
    p.nurs_fam_contact_rate = {uniform(0, 4), uniform(0, 4)};
    p.hosp_fam_contact_rate = {uniform(0, 4), uniform(0, 4)};
    for (Pair<std::int32_t>* pair :
         {&p.nursing_duration, &p.nurs_work_duration, &p.nurs_fam_duration, &p.hosp_fam_duration})
      *pair = {uniform(0, 3), uniform(0, 3)};
    for (std::int32_t* duration : {&p.daycare_duration, &p.elementary_school_duration,
                                   &p.middle_school_duration, &p.high_school_duration, &p.workplace_duration})
      *duration = uniform(0, 3);
    p.theta = probability();
    p.phi = probability();
    p.infectiousness_factor_when_not_ill = probability();
    p.withdrawn_home_contact_duration_percentage = probability();
    p.face_mask_effectiveness = probability();
    p.send_children_home_if_ill_person_in_household = chance(0.5) ? 0.0f : probability();
    p.send_all_hh_home_if_ill_person_in_household = chance(0.5) ? 0.0f : probability();
    p.days_before_send_children_home = uniform(0, 3);
    p.days_before_send_all_hh_home = uniform(0, 3);
    for (int c = 1; c <= kAgeClasses; ++c) p.vaccination_probability[c] = probability();
    // The progression pass between the compared days: short periods, illness and hospitalization.
    p.latent_period_prob_in_differenet_day = {0.4f, 0.4f, 0.2f};
    p.infectious_period_prob_in_differenet_day = {0.3f, 0.3f, 0.2f, 0.2f};
    p.show_illness_fraction = probability();
    for (int g = 1; g <= kAgeGroups; ++g) {
      p.hospitalization_given_illness[g] = probability() * 0.5f;
      p.death_given_illness[g] = probability() * 0.1f;
    }
    p.withdrawal_fraction_children = probability();
    p.withdrawal_fraction_adults = probability();
    p.infec_days_before_withdraw = uniform(0, 2);
    p.face_masks_intervention = uniform(0, 1);
    p.face_masks_compliance = probability();
    p.days_after_symptoms_to_wear = uniform(0, 2);
    return p;
  }

  /// A mid-epidemic state on day `day`: a share of the persons infected (latent, infectious or ill,
  /// some hospitalized, withdrawn or masked), some removed or dead, some kept home; households with
  /// ill members, compliance flags, and some schools closed. The contact statuses follow.
  void epidemic_state(Engine& e, std::int32_t day, double infected_share) {
    RunState& run = e.run;
    run.day = day;
    run.weekend = uniform(0, 1);
    for (auto& level : run.closed_days_left)
      for (std::size_t k = 1; k < level.size(); ++k) level[k] = chance(0.3) ? uniform(-1, 3) : 0;
    for (HouseholdState& h : run.households) {
      h = HouseholdState{};
      h.complies_all_home = chance(0.3);
      h.complies_children_home = chance(0.3);
      h.complies_ill_home = chance(0.3);
    }
    for (std::int32_t i = 1; i <= e.community.popsize; ++i) {
      PersonState& p = run.persons[i];
      p = PersonState{};
      if (chance(infected_share)) {
        p.latent_period = static_cast<std::int8_t>(uniform(1, 3));
        p.infectious_period = static_cast<std::int8_t>(uniform(3, 6));
        p.disease_day = static_cast<std::int8_t>(uniform(1, p.latent_period + p.infectious_period - 1));
        p.infection_day = static_cast<std::int8_t>(std::max(0, day - p.disease_day));
        if (p.disease_day > p.latent_period && chance(0.6)) {
          p.ill = p.ever_ill = 1;
          p.onset_day = static_cast<std::int8_t>(std::max(0, day - (p.disease_day - p.latent_period)));
          HouseholdState& h = e.household_of(i);
          ++h.ill_count;
          h.last_onset_day = std::max(h.last_onset_day, p.onset_day);
          if (chance(0.2)) p.hospitalized = p.ever_hospitalized = p.withdrawn = 1;
          if (!p.hospitalized && chance(0.2)) p.withdrawn = 1;
          if (chance(0.2)) p.mask_factor = e.params.face_mask_effectiveness;
        }
      } else if (chance(0.2)) {
        p.disease_day = -1;
        p.latent_period = 2;
        p.infectious_period = 4;
        p.dead = chance(0.1);
      }
      if (chance(0.05)) p.kept_home = 1;
    }
    e.refresh_all();
  }

 private:
  std::int32_t school_id(const PlaceCounts& counts, int age6) {
    if (age6 >= 5) return chance(0.01) ? 1001 : 0;    // now and then an adult with a school id
    if (chance(0.05)) return 10'000 + uniform(0, 5);  // names no school, yet no workplace contacts
    static constexpr SchoolLevel kLevels[] = {SchoolLevel::kDaycare, SchoolLevel::kElementary,
                                              SchoolLevel::kMiddle, SchoolLevel::kHigh};
    const SchoolLevel level = kLevels[std::min(age6 - 1, 3)];
    const std::int32_t n = std::min(counts.schools(level), max_school_records(level));
    return n > 0 && chance(0.9) ? encode_school(level, uniform(1, n)) : 0;
  }

  std::mt19937 gen_;
};

}  // namespace orvane::testing
