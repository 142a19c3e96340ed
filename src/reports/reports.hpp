#pragma once
// Every report line: daily and weekly counts, the per-simulation summaries and the statistics over
// all simulations. Daily, weekly and per-simulation figures are differences of counters that are
// never reset, taken against base values kept here.

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "config/parameters.hpp"
#include "engine/run_observer.hpp"
#include "population/community.hpp"
#include "reports/report_files.hpp"

namespace orvane {

inline constexpr int kWeeksPerRun = 12;

/// The outcome of one simulation, for the final statistics.
struct SimulationResult {
  double attack_unvaccinated = 0;
  double attack_vaccinated = 0;
  double attack_overall = 0;
  std::int32_t days = 0;
};

/// Infections, hospitalizations and deaths.
struct Counts3 {
  std::int32_t infections = 0, hospitalizations = 0, deaths = 0;
};
using AgeGroupCounts = std::array<std::array<std::int32_t, 10>, 3>;  ///< [kind][age group 1..9]

class Reports : public RunObserver {
 public:
  Reports(const Community& community, const Parameters& params, Variant variant, ReportFiles& files,
          std::FILE* out);

  void write_progress_heading();
  void write_daily_headings(std::int32_t simulation_number);
  void write_weekly_headings();

  void daily_lines(const RunState& run) override;
  void weekly_lines(const RunState& run) override;
  void school_closed(SchoolLevel level, std::int32_t record, std::int32_t day) override;
  /// The end-of-run accounting: attack rates, nursing-home tallies, the progress line.
  void run_finished(const RunState& run) override;

  void write_simulation_summaries(const RunState& run);
  /// Writes the statistics over all simulations and closes every report file.
  void write_final_statistics(const RunState& run);

  const std::vector<SimulationResult>& simulation_results() const { return simulation_results_; }

 private:
  static Counts3 counts_of(const RunState& run);
  static AgeGroupCounts age_groups_of(const RunState& run);
  void write_age_group_line(std::FILE* f, const char* prefix, std::int32_t first, std::int32_t total,
                            const std::array<std::int32_t, 10>& values, const char* ending);

  const Community& community_;
  const Parameters& params_;
  Variant variant_;
  ReportFiles& files_;
  std::FILE* out_;
  std::int32_t n_simulations_;
  std::int32_t simulation_number_ = 0;

  Counts3 day_base_;
  AgeGroupCounts day_base_by_age_group_{};
  Counts3 today_;
  AgeGroupCounts today_by_age_group_{};

  std::int32_t week_number_ = 0;
  std::int32_t max_week_number_ = 0;
  Counts3 week_base_;
  AgeGroupCounts week_base_by_age_group_{};
  std::array<float, 3> week_sum_{};
  /// Per simulation and week 1..12: infections, hospitalizations, deaths (row s-1, column w-1).
  std::vector<std::array<std::array<double, kWeeksPerRun>, 3>> weekly_;

  std::vector<SimulationResult> simulation_results_;
  std::array<std::array<double, 3>, 5> class_attack_sum_{};  ///< [age class][unvac, vac, overall]
  std::int32_t nursing_ill_ = 0, nursing_hosp_ = 0, nursing_dead_ = 0;
  AgeGroupCounts sim_base_by_age_group_{};
  /// Each person's infection day per simulation: person i, simulation s at (i - 1) * N + s - 1.
  std::vector<std::int16_t> infection_history_;
};

}  // namespace orvane
