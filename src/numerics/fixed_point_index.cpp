/*
 * Tries every generator value to check that the untested index matches the exact one.
 */
#include "numerics/fixed_point_index.hpp"

namespace orvane {

bool FixedPointScale::untested_index_agrees() const {
  for (std::int32_t r = 0; r <= kDrawMax; ++r)
    if (untested_index(r) != index(r)) return false;
  return true;
}

}  // namespace orvane
