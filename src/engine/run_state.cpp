#include "engine/run_state.hpp"

namespace orvane {

RunState::RunState(const Community& community)
    : persons(static_cast<std::size_t>(community.popsize) + 1),
      contact_status(static_cast<std::size_t>(community.popsize) + 1, 0),
      households(static_cast<std::size_t>(community.counts.n_households) + 1) {
  class_position.assign(static_cast<std::size_t>(community.popsize) + 1, 0);
  for (std::size_t c = 1; c < class_status.size(); ++c) {
    const std::vector<std::int32_t>& list = community.class_members[c];
    class_status[c].assign(list.size(), 0);
    for (std::size_t k = 0; k < list.size(); ++k) class_position[list[k]] = static_cast<std::int32_t>(k);
  }
  for (int level = 1; level < kSchoolLevels; ++level)
    closed_days_left[level].assign(
        static_cast<std::size_t>(community.counts.schools(static_cast<SchoolLevel>(level))) + 1, 0);
}

}  // namespace orvane
