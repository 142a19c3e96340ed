#pragma once
// Reading the report files of one run directory back into numbers.

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/model_sizes.hpp"
#include "engine/run_state.hpp"
#include "reports/report_files.hpp"

namespace orvane::plot {

/// Which program wrote the run, told by the names of its spreadsheet files.
using orvane::Variant;

inline constexpr int kDaysPerSimulation = orvane::kDaysPerRun;

/// A run directory that cannot be read: the message is one line naming the file and the problem.
class ReportError : public std::runtime_error {
 public:
  explicit ReportError(const std::string& message) : std::runtime_error(message) {}
};

/// One day's count of one kind of event: the total and its split over the nine age groups.
struct Count {
  int total = 0;
  std::array<int, kAgeGroups> by_age_group{};
};

/// One simulated day as the daily reports give it.
struct DayRow {
  int day = 0;
  Count infections;
  Count hospitalizations;
  Count deaths;
};

/// What the reports say about one simulation.
struct SimulationReport {
  std::vector<DayRow> days;  ///< days 1 to 84, in order
  int total_infections = 0;  ///< from the simulation's "Total" line
  int total_hospitalizations = 0;
  int total_deaths = 0;
  double attack_unvaccinated =
      0;  ///< share of the unvaccinated persons infected, initial infectives included
  double attack_vaccinated = 0;
  double attack_overall = 0;
  int days_run = 0;                    ///< the day on which the simulation ended
  std::optional<bool> school_closing;  ///< known only for runs of the intervention program
};

/// Attack rates of one age class, averaged over the simulations.
struct AgeClassAttack {
  double unvaccinated = 0;
  double vaccinated = 0;
  double overall = 0;
};

/// Everything a run directory holds that the tidy data and the charts use.
struct RunReports {
  std::filesystem::path directory;
  Variant variant = Variant::kBaseline;
  std::string title;  ///< the run's title, without its line end
  std::vector<SimulationReport> simulations;
  std::array<AgeClassAttack, kAgeClasses> age_class_attack{};  ///< age classes 1 to 4
  int persons = 0;                   ///< persons of the population, from outcome.out
  std::string population_signature;  ///< size and checksum of Orvane/pop.dat; empty when it is not there
};

/// Throws ReportError when the report set in `directory` is unfinished: a run was stopped among the
/// renames that put its reports in place, so some may be new and some old.
void check_report_set_finished(const std::filesystem::path& directory);

/// Reads and cross-checks the reports of the run in `directory`. Throws ReportError when the set is
/// unfinished, or a report is missing, cut short or does not agree with the others.
/// With `need_outcome` false, a run whose outcome.out was removed after it was used (the sweep's
/// --keep-outcome no) is read too, with `persons` 0.
RunReports read_run(const std::filesystem::path& directory, bool need_outcome = true);

/// "baseline" or "intervention".
const char* variant_name(Variant variant);

}  // namespace orvane::plot
