#include "engine/run_state.hpp"

#include <stdexcept>

namespace orvane {

RunState::RunState(const Community& community)
    : persons(static_cast<std::size_t>(community.popsize) + 1),
      contact_status(static_cast<std::size_t>(community.popsize) + 1, 0),
      households(static_cast<std::size_t>(community.counts.n_households) + 1) {
  class_position.assign(static_cast<std::size_t>(community.popsize) + 1, 0);
  for (std::size_t c = 1; c < class_status.size(); ++c) {
    const std::vector<std::int32_t>& list = community.class_members[c];
    const FixedPointScale list_scale(static_cast<std::int64_t>(list.size()));
    if (list.size() < kDrawTableListSize) {
      class_status[c].assign(list.size(), 0);
      class_status_scale[c] = list_scale;
      class_status_untested[c] = list.empty() || list_scale.untested_index_agrees();
      for (std::size_t k = 0; k < list.size(); ++k) class_position[list[k]] = static_cast<std::uint16_t>(k);
      continue;
    }
    constexpr std::uint16_t kUndrawn = kDrawMax + 1;  // the byte of the members no value draws
    class_status[c].assign(std::size_t{kUndrawn} + 1, 0);
    class_status_scale[c] = FixedPointScale::draw_table();
    class_status_untested[c] = true;
    for (const std::int32_t m : list) class_position[m] = kUndrawn;
    std::int64_t previous = -1;
    for (std::int32_t r = 0; r <= kDrawMax; ++r) {
      const std::int64_t k = list_scale.index(r);
      // Each draw over n >= 2^16 members moves at least two places on from the one before.
      if (k <= previous) throw std::logic_error("two generator values draw the same member of a long list");
      previous = k;
      class_position[list[static_cast<std::size_t>(k)]] = static_cast<std::uint16_t>(r);
    }
  }
  for (int level = 1; level < kSchoolLevels; ++level)
    closed_days_left[level].assign(
        static_cast<std::size_t>(community.counts.schools(static_cast<SchoolLevel>(level))) + 1, 0);
}

}  // namespace orvane
