/*
 * Shortens the nursing-home durations and fills each pair matrix's lower triangle from its upper
 * one, in place on the record read from the keyword files.
 */
#include "config/parameters.hpp"

#include <cstdint>

namespace orvane {
namespace {

// Scales a duration by 1 - reduction in double precision and truncates toward zero: 0.25 on 10
// gives 7.5, stored as 7; a NaN product gives 0.
std::int32_t reduce(std::int32_t duration, float reduction) {
  // The single-precision fraction is not exact: 0.1 on 10 gives 8.
  const double reduced = (1.0 - static_cast<double>(reduction)) * duration;
  // Out-of-range products (absurd reductions) saturate instead of being undefined.
  if (!(reduced > -2147483648.0)) return reduced != reduced ? 0 : INT32_MIN;
  if (!(reduced < 2147483648.0)) return INT32_MAX;
  return static_cast<std::int32_t>(reduced);
}

// Copies each entry above the diagonal of rows 1 to kAgeClasses onto its transpose, overwriting
// what was there; the diagonal and rows and columns 0, 5 and 6 are left untouched.
template <typename T>
void mirror(PairMatrix<T>& m) {
  for (int i = 1; i <= kAgeClasses; ++i)
    for (int j = i + 1; j <= kAgeClasses; ++j) m[j][i] = m[i][j];
}

}  // namespace

void adjust_parameters(Parameters& p) {
  for (int w = 0; w < kDayKinds; ++w) {
    p.nursing_duration[w] = reduce(p.nursing_duration[w], p.nursing_home_duration_reduction);
    p.nurs_work_duration[w] = reduce(p.nurs_work_duration[w], p.nursing_home_duration_reduction);
    p.nurs_fam_duration[w] = reduce(p.nurs_fam_duration[w], p.nursing_home_household_members_reduce_duration);
  }
  mirror(p.household_contact_rate);
  mirror(p.community_contact_rate);
  mirror(p.household_duration);
  mirror(p.community_duration);
}

}  // namespace orvane
