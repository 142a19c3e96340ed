/*
 * Builds, once from the parameters, every escape factor the sampling loops multiply into a
 * susceptible's escape probability. The constructor calls add once per setting and key, each call
 * appending one Set to sets_, and records where each setting's block starts; the header's
 * accessors find an entry from that start plus pair_index, a day kind or a level. The loop order
 * here must match pair_index and those accessors, because nothing else ties a stored Set to its
 * key.
 */
#include "engine/exposure_factors.hpp"

#include <cmath>

#include "population/community.hpp"

namespace orvane {

using namespace age_class;

namespace {

/// The escape factor of an exposure with transmission probability tau and weight x to an infectious
/// contact whose contact_status holds kIll, kVaccinated and kMasked as they are today.
double escape_factor(const Parameters& p, float tau, double x, bool susceptible_vaccinated,
                     std::uint8_t contact) {
  // A contact that is infectious but not ill transmits scaled by
  // infectiousness_factor_when_not_ill; an ill one at full strength.
  const double f =
      (contact & contact_status::kIll) ? 1.0 : static_cast<double>(p.infectiousness_factor_when_not_ill);
  const double e = (contact & contact_status::kVaccinated) ? static_cast<double>(p.phi) : 1.0;
  const double s = susceptible_vaccinated ? static_cast<double>(p.theta) : 1.0;
  // The kMasked bit stands for a mask factor of face_mask_effectiveness, the only nonzero value
  // apply_face_mask sets.
  const double mask =
      (contact & contact_status::kMasked) ? static_cast<double>(p.face_mask_effectiveness) : 0.0;
  // Multiplied in this order, in double precision.
  const double q = f * tau * e * s * (1.0 - mask);
  // Example: q = 0.1 and x = 2 give 0.81; x = 0 gives 1, so a zero-weight exposure leaves the
  // escape probability unchanged.
  return std::pow(1.0 - q, x);
}

}  // namespace

std::size_t ExposureFactors::add(const Parameters& p, float tau, double x, bool residents_expose) {
  Set set{};
  for (int index = 0; index < static_cast<int>(set.size()); ++index) {
    // The lower half of the Set is for an unvaccinated susceptible, the upper half for a
    // vaccinated one. Shifting the low part back up rebuilds the status bits, the inverse of
    // contact_index: index 37 is contact state 5, bits 40 (infectious and vaccinated), for a
    // vaccinated susceptible.
    const int contact_index = index % contact_status::kExposureStates;
    const bool susceptible_vaccinated = index >= contact_status::kExposureStates;
    const auto contact = static_cast<std::uint8_t>(contact_index << contact_status::kExposureShift);
    // Every state without kInfectious keeps the factor 1, as does a resident in a setting added
    // with residents_expose false.
    const bool infects = (contact & contact_status::kInfectious) &&
                         (residents_expose || !(contact & contact_status::kNursingResident));
    set[index] = infects ? escape_factor(p, tau, x, susceptible_vaccinated, contact) : 1.0;
  }
  sets_.push_back(set);
  return sets_.size() - 1;
}

ExposureFactors::ExposureFactors(const Parameters& p) {
  // Index 0 of the age classes is never used but keeps the arithmetic of the lookups plain.
  household_ = sets_.size();
  // The nesting a, c, w, reduced is the order pair_index and the reduced offset assume; each (a,
  // c, w) gives kHouseholdWeights adjacent Sets.
  for (int a = 0; a < kClassSlots; ++a)
    for (int c = 0; c < kClassSlots; ++c)
      for (int w = 0; w < kDayKinds; ++w)
        for (int reduced = 0; reduced < kHouseholdWeights; ++reduced) {
          double x = p.household_duration[a][c][w] * static_cast<double>(p.household_contact_rate[a][c][w]);
          // A withdrawn or kept-home member's weight is scaled by this parameter.
          if (reduced) x *= static_cast<double>(p.withdrawn_home_contact_duration_percentage);
          add(p, p.trans_prob[a][c], x);
        }
  hospital_ = sets_.size();
  for (int a = 0; a < kClassSlots; ++a)
    for (int c = 0; c < kClassSlots; ++c)
      for (int w = 0; w < kDayKinds; ++w) add(p, p.trans_prob[a][c], p.hosp_fam_duration[w]);
  nursing_ = sets_.size();
  for (int a = 0; a < kClassSlots; ++a)
    for (int c = 0; c < kClassSlots; ++c)
      for (int w = 0; w < kDayKinds; ++w) add(p, p.trans_prob[a][c], p.nurs_fam_duration[w]);
  community_ = sets_.size();
  for (int a = 0; a < kClassSlots; ++a)
    for (int c = 0; c < kClassSlots; ++c)
      for (int w = 0; w < kDayKinds; ++w) add(p, p.trans_prob[a][c], p.community_duration[a][c][w], false);
  // A single Set, so the index add returns is its position.
  workplace_ = add(p, p.trans_prob[kAdult][kAdult], p.workplace_duration);
  residents_ = sets_.size();
  for (int w = 0; w < kDayKinds; ++w) add(p, p.trans_prob[kElderly][kElderly], p.nursing_duration[w]);
  resident_staff_ = sets_.size();
  for (int w = 0; w < kDayKinds; ++w) add(p, p.trans_prob[kElderly][kAdult], p.nurs_work_duration[w]);
  family_ = sets_.size();
  for (int c = 0; c < kClassSlots; ++c)
    for (int w = 0; w < kDayKinds; ++w) add(p, p.trans_prob[kElderly][c], p.nurs_fam_duration[w]);
  staff_ = sets_.size();
  for (int w = 0; w < kDayKinds; ++w) add(p, p.trans_prob[kAdult][kElderly], p.nurs_work_duration[w]);
  school_ = sets_.size();
  static_assert(kSchoolLevels == 5, "one set per school level below, the first for no school");
  // With tau and x zero every factor is pow(1, 0) = 1, so this entry never changes the escape
  // probability.
  add(p, 0, 0);  // no school
  add(p, p.trans_prob[kPreschool][kPreschool], p.daycare_duration);
  add(p, p.trans_prob[kSchoolAge][kSchoolAge], p.elementary_school_duration);
  add(p, p.trans_prob[kSchoolAge][kSchoolAge], p.middle_school_duration);
  add(p, p.trans_prob[kSchoolAge][kSchoolAge], p.high_school_duration);
}

}  // namespace orvane
