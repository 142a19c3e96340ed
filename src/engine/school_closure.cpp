#include "engine/school_closure.hpp"

namespace orvane {

void test_school_closing(RunContext& ctx) {
  // Exact: run_infections >= threshold x popsize (the product of a float and a 32-bit count is
  // exact in the extended format), so no rounding of the quotient can flip the decision.
  const Extended threshold_count =
      ext_mul(Extended::from_float(ctx.params.illness_incidence_to_close_schools),
              Extended::from_int(ctx.community.popsize));
  ctx.run().school_closing_flag = Extended::from_int(ctx.run().run_infections) >= threshold_count;
}

void apply_school_closing(RunContext& ctx, RunObserver& observer) {
  for (int level = 1; level < kSchoolLevels; ++level) {
    auto& days_left = ctx.run().closed_days_left[level];
    const auto count = static_cast<std::int32_t>(days_left.size()) - 1;
    for (std::int32_t k = 1; k <= count; ++k) {
      if (ctx.run().school_closing_flag) {
        days_left[k] = ctx.params.close_schools_length;
        observer.school_closed(static_cast<SchoolLevel>(level), k, ctx.run().day);
      } else if (days_left[k] != 0) {
        // A negative length moves away from 0 and never reopens; wrap instead of overflowing.
        days_left[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(days_left[k]) - 1u);
      }
    }
  }
}

}  // namespace orvane
