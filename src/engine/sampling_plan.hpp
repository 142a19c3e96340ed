#pragma once
// The fixed part of a sampling call, worked out once where the list and the count stay the same.

#include <cstdint>
#include <span>

#include "numerics/fixed_point_index.hpp"

namespace orvane {

/// A sampling call's fixed part: the list, the scale of its length and the number of contacts wanted.
struct SamplingPlan {
  const std::int32_t* list = nullptr;
  FixedPointScale scale;   ///< the list's length n
  std::int64_t limit = 0;  ///< min(k, n - 1); no draw at all when 0 or below
};

inline SamplingPlan make_plan(std::span<const std::int32_t> list, std::int64_t k) {
  const auto n = static_cast<std::int64_t>(list.size());
  return SamplingPlan{list.data(), FixedPointScale(n), k <= n - 1 ? k : n - 1};
}

}  // namespace orvane
