#pragma once
// Escape factors (1 - q)^x of every kind of exposure, computed once from the parameters. An exposure
// depends on the setting (tau and x), on whether the susceptible is vaccinated, and on the contact's
// contact_status bits from kInfectiousBit up (infectious, ill, vaccinated, masked, nursing-home
// resident): 2 x kExposureStates values per setting. A contact that cannot infect has the factor 1, which
// leaves the escape probability exactly as it was, so the sampling loops multiply without branching.

#include <array>
#include <cstdint>
#include <vector>

#include "config/model_sizes.hpp"
#include "config/parameters.hpp"
#include "engine/contact_status.hpp"

namespace orvane {

class ExposureFactors {
 public:
  explicit ExposureFactors(const Parameters& p);

  /// The factors of one setting, indexed by susceptible_index() | contact_index().
  using Set = std::array<double, 2 * contact_status::kExposureStates>;

  static int susceptible_index(bool vaccinated) { return vaccinated ? contact_status::kExposureStates : 0; }
  static int contact_index(std::uint8_t status) { return status >> contact_status::kExposureShift; }

  /// Household member of class c met by a susceptible of class a; `reduced` when the member is
  /// withdrawn or kept home.
  const Set& household(int a, int c, int w, bool reduced) const {
    return sets_[household_ + pair_index(a, c, w) * kHouseholdWeights + reduced];
  }
  const Set& hospital_visit(int a, int c, int w) const { return sets_[hospital_ + pair_index(a, c, w)]; }
  const Set& nursing_visit(int a, int c, int w) const { return sets_[nursing_ + pair_index(a, c, w)]; }
  const Set& community(int a, int c, int w) const { return sets_[community_ + pair_index(a, c, w)]; }
  const Set& workplace() const { return sets_[workplace_]; }
  const Set& among_residents(int w) const { return sets_[residents_ + w]; }
  const Set& resident_with_staff(int w) const { return sets_[resident_staff_ + w]; }
  const Set& resident_with_family(int c, int w) const {
    return sets_[family_ + std::size_t(c) * kDayKinds + w];
  }
  const Set& staff_with_residents(int w) const { return sets_[staff_ + w]; }
  const Set& school(int level) const { return sets_[school_ + level]; }

 private:
  /// Age classes with the unused index 0, for tables by class.
  static constexpr int kClassSlots = kAgeClasses + 1;
  /// A household member's weight is ordinary or reduced (withdrawn or kept home).
  static constexpr int kHouseholdWeights = 2;
  /// The position of the (susceptible class, contact class, day kind) entry in a by-class table;
  /// the construction loops run in this order.
  static std::size_t pair_index(int a, int c, int w) {
    return (std::size_t(a) * kClassSlots + c) * kDayKinds + w;
  }

  /// Adds a setting; in the community a nursing-home resident exposes nobody.
  std::size_t add(const Parameters& p, float tau, double x, bool residents_expose = true);

  std::vector<Set> sets_;
  std::size_t household_ = 0, hospital_ = 0, nursing_ = 0, community_ = 0, workplace_ = 0, residents_ = 0,
              resident_staff_ = 0, family_ = 0, staff_ = 0, school_ = 0;
};

}  // namespace orvane
