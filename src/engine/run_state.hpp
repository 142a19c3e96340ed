#pragma once
// The model's state of one simulation run: the day, the run counters, every person's and household's
// run fields and the schools' closure; what the reports see. The engine's caches derived from it live
// in its contact index (contact_index.hpp). Created once for a community and reset at every run start; the
// by-age-group counters accumulate over all runs.

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "config/model_sizes.hpp"
#include "population/community.hpp"

namespace orvane {

inline constexpr std::int32_t kDaysPerRun = kWeeksPerRun * kDaysPerWeek;
/// Days of a run fit a signed byte, with -1 left for "none" (PersonState, HouseholdState).
static_assert(kDaysPerRun <= INT8_MAX);

/// The run fields of a person: 16 bytes. Days and periods are bytes (a run has 84 days).
struct PersonState {
  float mask_factor = 0;              ///< face-mask effectiveness applied today, else 0
  std::int8_t disease_day = 0;        ///< 0 susceptible, 1.. days since infection, -1 removed
  std::int8_t latent_period = 0;      ///< 1 to 3 days
  std::int8_t infectious_period = 0;  ///< 3 to 6 days
  std::int8_t onset_day = 0;          ///< day of the onset of illness
  std::int8_t infection_day = -1;     ///< day of infection, 0 for an initial infective, -1 none
  std::uint8_t ill = 0;
  std::uint8_t ever_ill = 0;
  std::uint8_t hospitalized = 0;
  std::uint8_t ever_hospitalized = 0;
  std::uint8_t withdrawn = 0;  ///< out of all sampled contacts (hospitalized or withdrawn)
  std::uint8_t kept_home = 0;  ///< sent home by a household intervention
  std::uint8_t dead = 0;
};

/// The run fields of a household: 8 bytes (the bytes first, so that no padding falls between them).
struct HouseholdState {
  std::int8_t last_onset_day = 0;  ///< day of the latest onset of illness among the members
  std::uint8_t complies_all_home = 0;
  std::uint8_t complies_children_home = 0;
  std::uint8_t complies_ill_home = 0;
  std::int32_t ill_count = 0;  ///< members ill now
};

static_assert(sizeof(HouseholdState) == 8,
              "the household's run fields are part of the model's memory per person");

struct RunState {
  explicit RunState(const Community& community);

  std::int32_t day = 0;
  std::int32_t weekday_offset = 0;  ///< 0 to 7; 7 acts like 0
  std::int32_t weekend = 0;         ///< index of the weekday/weekend pair values
  std::int32_t run_infections = 0;
  std::int32_t run_hospitalizations = 0;
  std::int32_t run_deaths = 0;
  /// By age group 1 to 9, over all runs so far.
  std::array<std::int32_t, kAgeGroups + 1> infections_by_age_group{};
  std::array<std::int32_t, kAgeGroups + 1> hospitalizations_by_age_group{};
  std::array<std::int32_t, kAgeGroups + 1> deaths_by_age_group{};
  std::int32_t school_closing_flag = 0;

  std::vector<PersonState> persons;                                       ///< indices 1 to popsize
  std::vector<HouseholdState> households;                                 ///< indices 0 to n_households
  std::array<std::vector<std::int32_t>, kSchoolLevels> closed_days_left;  ///< by level, record 1..n
};

}  // namespace orvane
