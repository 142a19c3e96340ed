/*
 * Turns the simulation engine's events into report output. Each day's outcome tally is diffed
 * against the previous day's and passed to the daily and weekly writers. Each run's results go to
 * the attack rates, the progress line and the infection histories, with simulation_, set in
 * run_started(), numbering them. all_finished() writes the weekly averages, outcome, summary and
 * simdata files and closes each report once its writer is done, leaving commit or discard to the
 * ReportFiles owner.
 */
#include "reports/reports.hpp"

#include <algorithm>

#include "reports/progress_output.hpp"
#include "reports/simdata_report.hpp"
#include "reports/summary_report.hpp"
#include "reports/weekly_averages_report.hpp"

namespace orvane {

static_assert(kWeeksPerRun * kDaysPerWeek == kDaysPerRun, "the weekly reports expect whole weeks");

namespace {

// The number of decimal digits: 0 and 9 give 1, 10000 gives 5.
std::uint64_t digits(std::uint64_t n) {
  std::uint64_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

}  // namespace

std::uint64_t estimated_report_bytes(std::int32_t popsize, std::int32_t simulations) {
  const std::uint64_t persons = static_cast<std::uint64_t>(std::max(popsize, 0));
  const std::uint64_t n = static_cast<std::uint64_t>(std::max(simulations, 0));
  // With 10000 persons a count takes 5 digits, so 6 characters are allowed for it.
  const std::uint64_t count = digits(persons) + 1;  // a count of persons, with room for a sign
  // Ten files of daily lines with up to eleven counts, their headings and totals; the week blocks.
  const std::uint64_t per_simulation = 10 * (300 + kDaysPerRun * (16 + 10 * count)) + kWeeksPerRun * 500;
  // outcome.out: a line per person and simulation, with the simulation's number.
  const std::uint64_t per_person = 64 + n * (32 + digits(n));
  // simdata.out, summary.out and the weekly averages.
  const std::uint64_t fixed = 8192 + n * 64;
  // A size in bytes: the per-simulation blocks, the outcome file's per-person lines and the fixed
  // files; negative inputs count as zero.
  return n * per_simulation + persons * per_person + fixed;
}

Reports::Reports(const Community& community, const Parameters& params, Variant variant, ReportFiles& files,
                 std::FILE* out)
    : community_(community),
      params_(params),
      files_(files),
      out_(out),
      daily_(files, params.title, community.popsize, variant),
      weekly_(files, community.popsize),
      attack_rates_(params.simulations),
      infection_histories_(community.popsize, params.simulations, files.directory()) {}

void Reports::all_started() {
  write_progress_heading(out_, params_.title);
}

void Reports::run_started(std::int32_t simulation) {
  simulation_ = simulation;
  daily_.write_headings(simulation);
  weekly_.write_headings(simulation);
}

void Reports::day_finished(const RunState& run) {
  const OutcomeTally now = tally_of(run);
  // The day's new counts are the tally minus the previous day's, which then becomes the base for
  // tomorrow.
  const OutcomeTally today = difference(now, day_base_);
  day_base_ = now;
  daily_.write_day(run.day, today);
  weekly_.write_day(run.day, today, now);
}

void Reports::school_closed(SchoolLevel level, std::int32_t record, std::int32_t day) {
  write_school_closing(out_, level, record, day);
}

void Reports::run_finished(const RunState& run) {
  attack_rates_.add_run(community_, run, simulation_);
  write_progress_line(out_, simulation_, run, community_.popsize);

  const OutcomeTally now = tally_of(run);
  // run_base_.total is never assigned and stays zero, since run totals restart each run; its
  // by-age-group part holds the previous run's end, because those counters are cumulative.
  daily_.write_totals(difference(now, run_base_), run.school_closing_flag != 0);
  run_base_.by_age_group = now.by_age_group;
  // The next run counts from zero again; the by-age-group counters carry on over all runs.
  day_base_.total = {};
  weekly_.end_run();
  infection_histories_.record(run, simulation_);
  // A scratch-file failure is passed to the report files, so that commit() refuses the set.
  if (!infection_histories_.failure().empty()) files_.fail(infection_histories_.failure());
}

void Reports::all_finished(const RunState& run) {
  const std::int32_t n = params_.simulations;
  write_weekly_averages(files_, weekly_, n, community_.popsize);
  // Each report is closed as soon as its writer is done, which flushes and syncs it; close()
  // records any failure for the later commit.
  files_.close(kWeekReportSum);
  files_.close(kWeekReportSumSheet);
  daily_.close();
  weekly_.close();

  infection_histories_.write(files_[kOutcome], community_);
  // The failure is recorded before the outcome file is closed, so failure() names the scratch
  // file's problem.
  if (!infection_histories_.failure().empty()) files_.fail(infection_histories_.failure());
  files_.close(kOutcome);

  write_summary(files_[kSummary], params_.title, attack_rates_, tally_of(run), community_, n);
  write_simdata(files_[kSimData], attack_rates_.results);
  files_.close(kSummary);
  files_.close(kSimData);
}

}  // namespace orvane
