#pragma once
// The state of one simulation run: the day, the run counters, every person's and household's run
// fields and the schools' closure. Created once for a community and reset at every run start; the
// by-age-group counters accumulate over all runs.

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "config/model_sizes.hpp"
#include "engine/sampling_plan.hpp"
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

/// The run fields of a household: 12 bytes.
struct HouseholdState {
  std::int8_t last_onset_day = 0;  ///< day of the latest onset of illness among the members
  std::int32_t ill_count = 0;      ///< members ill now
  std::int8_t infectious_day = 0;  ///< the last day with an infectious member after the progression pass
  std::uint8_t complies_all_home = 0;
  std::uint8_t complies_children_home = 0;
  std::uint8_t complies_ill_home = 0;
};

/// What a sampled contact's check reads, one byte per person, kept apart so the sampling loops
/// stay in cache. The bits from kInfectiousBit up are what an exposure to the person depends on (see
/// ExposureFactors); the ones below it, whether the person can be met at all.
namespace contact_status {
enum Bit : int {
  kWithdrawnBit,
  kKeptHomeBit,
  kDeadBit,
  kInfectiousBit,
  kIllBit,
  kVaccinatedBit,
  kMaskedBit,
  kNursingResidentBit,
  kBitCount
};
static_assert(kBitCount <= 8, "the status fits a byte");
inline constexpr std::uint8_t kWithdrawn = 1u << kWithdrawnBit;
inline constexpr std::uint8_t kKeptHome = 1u << kKeptHomeBit;
inline constexpr std::uint8_t kDead = 1u << kDeadBit;
inline constexpr std::uint8_t kUnavailable = kWithdrawn | kKeptHome | kDead;
inline constexpr std::uint8_t kInfectious = 1u << kInfectiousBit;
inline constexpr std::uint8_t kIll = 1u << kIllBit;
inline constexpr std::uint8_t kVaccinated = 1u << kVaccinatedBit;
inline constexpr std::uint8_t kMasked = 1u << kMaskedBit;
inline constexpr std::uint8_t kNursingResident = 1u << kNursingResidentBit;  ///< any resident value but 0
/// The bits an exposure depends on, shifted down to start at 0: 0 to kExposureStates - 1.
inline constexpr int kExposureShift = kInfectiousBit;
inline constexpr int kExposureStates = 1 << (kBitCount - kExposureShift);
}  // namespace contact_status

/// Age-class lists of this many members or more have their status copy by generator value; the
/// positions in shorter lists fit 16 bits.
inline constexpr std::size_t kDrawTableListSize = std::size_t{UINT16_MAX} + 1;

/// One draw of the community calls run back to back: the list it samples and the call it belongs to.
struct CommunityDraw {
  FixedPointScale scale;                 ///< the list's RunState::class_status_scale
  const std::uint8_t* status = nullptr;  ///< the list's RunState::class_status
  std::int32_t call = 0;                 ///< 0 to kAgeClasses - 1
};

/// The most draws of a step's community calls that run as one loop; larger plans run call by call.
inline constexpr int kCommunityDrawsRunTogether = 48;

/// The four community calls of a susceptible person of one age class on a weekday or a weekend
/// day: by the contact's age class, the sampling plan and the escape factors (an ExposureFactors set).
/// When every call draws unrejected, the calls make the `draw_count` draws of `draws` in order;
/// call c's begin at draws[first_draw[c]]. draw_count is -1 when they do not fit.
struct CommunityPlan {
  std::array<SamplingPlan, kAgeClasses> calls;
  std::array<const std::uint8_t*, kAgeClasses> status{};    ///< the list's RunState::class_status
  std::array<FixedPointScale, kAgeClasses> status_scale{};  ///< and its class_status_scale
  std::array<const double*, kAgeClasses> factors{};
  std::array<std::int32_t, kAgeClasses> first_draw{};
  std::int32_t draw_count = -1;
  /// The draws from tested_begin to tested_end (of the first to the last call whose status_scale
  /// needs the test for a whole quotient) take the test; the others, the untested index.
  std::int32_t tested_begin = 0;
  std::int32_t tested_end = 0;
  std::array<CommunityDraw, kCommunityDrawsRunTogether> draws{};
};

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

  std::vector<PersonState> persons;          ///< indices 1 to popsize
  std::vector<std::uint8_t> contact_status;  ///< contact_status bits, by person
  /// The same bytes in the order of each age-class list (1 to 4), so that a community draw reads
  /// one byte beside its neighbours instead of a list entry and then a byte anywhere. A list of
  /// kDrawTableListSize members or more has a byte for every generator value instead, the byte of
  /// the member that value draws (no two values draw the same member of so long a list), and a last
  /// byte written for the members that no value draws: a small table however large the town.
  std::array<std::vector<std::uint8_t>, kAgeClasses + 1> class_status;
  /// How a generator value finds its byte in class_status: the list's own scale, or
  /// FixedPointScale::draw_table() for a table by generator value.
  std::array<FixedPointScale, kAgeClasses + 1> class_status_scale;
  /// Whether class_status_scale's untested_index gives every draw's byte (or the list is empty).
  std::array<bool, kAgeClasses + 1> class_status_untested{};
  std::vector<std::uint16_t> class_position;  ///< each person's byte in the class_status of its age class
  std::vector<HouseholdState> households;     ///< indices 0 to n_households
  std::array<std::vector<std::int32_t>, kSchoolLevels> closed_days_left;  ///< by level, record 1..n
  std::array<std::array<CommunityPlan, kDayKinds>, kAgeClasses + 1>
      community_plans;  ///< by age class 1 to 4 and weekend; set at run start

  /// Recomputes a person's contact_status byte from the person's run fields.
  void refresh_contact_status(std::int32_t i, const Person& who) {
    const PersonState& p = persons[i];
    std::uint8_t s = 0;
    if (p.withdrawn) s |= contact_status::kWithdrawn;
    if (p.kept_home) s |= contact_status::kKeptHome;
    if (p.dead) s |= contact_status::kDead;
    if (p.disease_day > p.latent_period) s |= contact_status::kInfectious;
    if (p.ill) s |= contact_status::kIll;
    if (who.vaccinated) s |= contact_status::kVaccinated;
    if (p.mask_factor != 0) s |= contact_status::kMasked;
    if (who.nursing_resident != 0) s |= contact_status::kNursingResident;
    contact_status[i] = s;
    class_status[who.age_class][class_position[i]] = s;
    if (s & contact_status::kInfectious)
      households[who.household].infectious_day = static_cast<std::int8_t>(day);
  }
};

}  // namespace orvane
