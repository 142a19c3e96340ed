#pragma once
// The engine's index of who can be met and how an exposure to them goes, derived from the model's
// state for the fast exposure step: a status byte per person, its mirrors in the order of the
// age-class lists (or a draw table), the households with somebody infectious today, and the plans of
// the community calls. Nothing outside the engine reads it; refresh() is the one way a person's state
// reaches it. The terms are defined in src/engine/README.md.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/model_sizes.hpp"
#include "engine/exposure_factors.hpp"
#include "engine/run_state.hpp"
#include "engine/sampling_plan.hpp"
#include "numerics/fixed_point_index.hpp"
#include "population/community.hpp"

namespace orvane {

/// Age-class lists of this many members or more have a draw table; the positions in shorter lists fit
/// 16 bits.
inline constexpr std::size_t kDrawTableListSize = std::size_t{UINT16_MAX} + 1;

/// One draw of the community calls run back to back: the list it samples and the call it belongs to.
struct CommunityDraw {
  FixedPointScale scale;                 ///< the list's ContactIndex::class_status_scale
  const std::uint8_t* status = nullptr;  ///< the list's ContactIndex::class_status
  std::int32_t call = 0;                 ///< 0 to kAgeClasses - 1
};

/// The most draws of a step's community calls that run as one plain loop; larger plans run call by call.
inline constexpr int kCommunityDrawsRunTogether = 48;

/// The four community calls of a susceptible person of one age class on a weekday or a weekend
/// day: by the contact's age class, the sampling plan and the escape factors (an ExposureFactors set).
/// When every call draws unrejected, the calls make the `draw_count` draws of `draws` in order;
/// call c's begin at draws[first_draw[c]]. draw_count is -1 when they do not fit.
struct CommunityPlan {
  std::array<SamplingPlan, kAgeClasses> calls;
  std::array<const std::uint8_t*, kAgeClasses> status{};    ///< the list's ContactIndex::class_status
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

/// Persons this far ahead of the exposure pass have their workplace or school list fetched into
/// cache (see ContactIndex::prefetch); twice as far ahead, the list's place in the offsets.
inline constexpr std::int32_t kPrefetchAhead = 16;
/// Towns of this many persons or more are prefetched; the lists of smaller ones stay in cache, where
/// the prefetches only cost time (measured at 100,000 persons).
inline constexpr std::int32_t kPrefetchPopulation = 250'000;

class ContactIndex {
 public:
  /// Sized for the community; the plans of its community calls are made for these parameters.
  ContactIndex(const Community& community, const Parameters& params, const ExposureFactors& factors);
  // The plans point into the index's own tables.
  ContactIndex(const ContactIndex&) = delete;
  ContactIndex& operator=(const ContactIndex&) = delete;

  /// Recomputes person i's status byte and its mirror from the person's run fields; an infectious
  /// person marks its household as having an infectious member on `day`.
  void refresh(std::int32_t i, const Person& who, const PersonState& p, std::int32_t day) {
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
      household_infectious_day[who.household] = static_cast<std::int8_t>(day);
  }

  /// At run start: no household has had an infectious member yet.
  void start_run();

  /// Asks for the cache lines that the exposure step of person i + kPrefetchAhead will read first:
  /// its workplace or school list, and the place of that list for person i + 2 kPrefetchAhead.
  /// Changes nothing; i + 2 kPrefetchAhead may lie beyond the town.
  static void prefetch(const Community& community, std::int32_t i);

  std::vector<std::uint8_t> contact_status;  ///< contact_status bits, by person
  /// The same bytes in the order of each age-class list (1 to 4), so that a community draw reads
  /// one byte beside its neighbours instead of a list entry and then a byte anywhere; a list of
  /// kDrawTableListSize members or more has a draw table instead.
  std::array<std::vector<std::uint8_t>, kAgeClasses + 1> class_status;
  /// How a generator value finds its byte in class_status: the list's own scale, or
  /// FixedPointScale::draw_table() for a draw table.
  std::array<FixedPointScale, kAgeClasses + 1> class_status_scale;
  /// Whether class_status_scale's untested index gives every draw's byte (or the list is empty).
  std::array<bool, kAgeClasses + 1> class_status_untested{};
  std::vector<std::uint16_t> class_position;  ///< each person's byte in the class_status of its age class
  /// The last day on which a member of the household was infectious after the progression pass.
  std::vector<std::int8_t> household_infectious_day;
  std::array<std::array<CommunityPlan, kDayKinds>, kAgeClasses + 1>
      community_plans;  ///< by age class 1 to 4 and weekend

 private:
  void plan_community_calls(const Community& community, const Parameters& params,
                            const ExposureFactors& factors);
};

}  // namespace orvane
