// outcome.out.
#include "reports/outcome_report.hpp"

namespace orvane {

InfectionHistories::InfectionHistories(std::int32_t popsize, std::int32_t simulations)
    : popsize_(popsize),
      simulations_(static_cast<std::size_t>(simulations)),
      days_(static_cast<std::size_t>(popsize) * static_cast<std::size_t>(simulations)) {}

void InfectionHistories::record(const RunState& run, std::int32_t simulation) {
  for (std::int32_t i = 1; i <= popsize_; ++i)
    days_[static_cast<std::size_t>(i - 1) * simulations_ + static_cast<std::size_t>(simulation - 1)] =
        static_cast<std::int16_t>(run.persons[i].infection_day);
}

void InfectionHistories::write(std::FILE* f, const Community& community) const {
  for (std::int32_t i = 1; i <= popsize_; ++i) {
    const Person& p = community.persons[i];
    std::fprintf(f, "pop_i=%i   id =%i\tfamily =%i\t\n", i, p.id, p.household);
    const std::int16_t* history = &days_[static_cast<std::size_t>(i - 1) * simulations_];
    for (std::size_t k = 0; k < simulations_; ++k)
      std::fprintf(f, "pepole_i=%i,   daysinfs_i =%i\t\n", static_cast<int>(k), history[k]);
    std::fputs("\n\n", f);
  }
}

}  // namespace orvane
