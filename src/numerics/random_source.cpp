/*
 * Forms draws and scaled draws in the extended arithmetic, and finds by bisection how many
 * generator values give a draw below a threshold.
 */
#include "numerics/random_source.hpp"

namespace orvane {

Extended draw_value(std::int32_t r) {
  return ext_mul(Extended::from_int(r), kDrawScale);
}

std::int64_t scaled_draw_extended(std::int32_t r, std::int64_t n) {
  return ext_mul(draw_value(r), Extended::from_int(n)).trunc();
}

std::int64_t scaled_draw_plus_one(std::int32_t r, std::int64_t n) {
  const Extended scaled = ext_mul(draw_value(r), Extended::from_int(n));
  return ext_add(scaled, Extended::from_int(1)).trunc();
}

bool draw_below_one_minus_extended(std::int32_t r, double p) {
  return draw_value(r) < ext_sub(Extended::from_int(1), Extended::from_double(p));
}

DrawThreshold DrawThreshold::below(const Extended& p) {
  // Smallest r whose draw is not below p.
  std::int32_t lo = 0;
  // hi starts one past kDrawMax, so a threshold above every draw gives kDrawMax + 1 and every draw
  // counts as an event.
  std::int32_t hi = kDrawMax + 1;
  // Bisection is valid because draw_value never decreases as r grows.
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (draw_value(mid) < p) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return DrawThreshold{lo};
}

}  // namespace orvane
