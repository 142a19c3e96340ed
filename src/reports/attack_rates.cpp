#include "reports/attack_rates.hpp"

#include "reports/report_format.hpp"

namespace orvane {
namespace {

// The guards below keep an empty head count from dividing by zero. They shift the reported rates
// slightly and stored reports were written with them, so they stay as they are.

/// Added to the unvaccinated and the vaccinated head count of a simulation's attack rates.
constexpr double kHeadCountGuard = 0.001;
/// Added to the infected and the persons of a class's vaccinated rate: an age class without
/// vaccinated persons adds 0.00001 per simulation instead of 0 / 0.
constexpr double kClassInfectedGuard = 0.0000001;
constexpr double kClassPersonsGuard = 0.01;

enum VaccinationStatus : int { kUnvaccinated, kVaccinated, kVaccinationStatuses };

}  // namespace

void AttackRates::add_run(const Community& community, const RunState& run, std::int32_t simulation) {
  std::int32_t persons[kAgeClasses + 1][kVaccinationStatuses] = {};
  std::int32_t infected[kAgeClasses + 1][kVaccinationStatuses] = {};
  for (std::int32_t i = 1; i <= community.popsize; ++i) {
    const Person& p = community.persons[i];
    if (p.age_class < 1 || p.age_class > kAgeClasses) continue;
    const int status = p.vaccinated ? kVaccinated : kUnvaccinated;
    ++persons[p.age_class][status];
    if (run.persons[i].disease_day != 0) ++infected[p.age_class][status];
  }
  std::int64_t sum_persons[kVaccinationStatuses] = {}, sum_infected[kVaccinationStatuses] = {};
  for (int c = 1; c <= kAgeClasses; ++c)
    for (int s = 0; s < kVaccinationStatuses; ++s) {
      sum_persons[s] += persons[c][s];
      sum_infected[s] += infected[c][s];
    }
  SimulationResult& result = results[static_cast<std::size_t>(simulation - 1)];
  result.attack_unvaccinated = static_cast<double>(sum_infected[kUnvaccinated]) /
                               (static_cast<double>(sum_persons[kUnvaccinated]) + kHeadCountGuard);
  result.attack_vaccinated = static_cast<double>(sum_infected[kVaccinated]) /
                             (static_cast<double>(sum_persons[kVaccinated]) + kHeadCountGuard);
  result.attack_overall = ratio(static_cast<double>(sum_infected[kUnvaccinated] + sum_infected[kVaccinated]),
                                static_cast<double>(sum_persons[kUnvaccinated] + sum_persons[kVaccinated]));
  result.days = run.day;
  for (int c = 1; c <= kAgeClasses; ++c) {
    const std::int32_t* in = infected[c];
    const std::int32_t* of = persons[c];
    class_sums[c].unvaccinated += ratio(in[kUnvaccinated], of[kUnvaccinated]);
    class_sums[c].vaccinated +=
        (in[kVaccinated] + kClassInfectedGuard) / (of[kVaccinated] + kClassPersonsGuard);
    class_sums[c].overall += ratio(in[kUnvaccinated] + in[kVaccinated], of[kUnvaccinated] + of[kVaccinated]);
  }
  for (const std::int32_t i : community.nursing_residents) {
    const PersonState& p = run.persons[i];
    if (p.dead == 1) ++nursing_dead;
    if (p.disease_day == -1) ++nursing_ill;
    if (p.ever_hospitalized == 1) ++nursing_hosp;
  }
}

}  // namespace orvane
