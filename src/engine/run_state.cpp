/*
 * Sizes a run state's tables for one community, each one longer than its count, so that indices
 * run up to that count.
 */
#include "engine/run_state.hpp"

namespace orvane {

RunState::RunState(const Community& community)
    : persons(static_cast<std::size_t>(community.popsize) + 1),
      households(static_cast<std::size_t>(community.counts.n_households) + 1) {
  // Level 0 is skipped and gets no closure counters.
  for (int level = 1; level < kSchoolLevels; ++level)
    closed_days_left[level].assign(
        static_cast<std::size_t>(community.counts.schools(static_cast<SchoolLevel>(level))) + 1, 0);
}

}  // namespace orvane
