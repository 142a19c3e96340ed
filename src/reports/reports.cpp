#include "reports/reports.hpp"

#include <cmath>

namespace orvane {
namespace {

constexpr const char* kAgeGroupColumns = "\tAG1\tAG2\tAG3\tAG4\tAG5\tAG6\tAG7\tAG8\tAG9\n";

/// A quotient whose denominator is zero is reported as 0.
double ratio(double numerator, double denominator) { return denominator == 0 ? 0.0 : numerator / denominator; }

}  // namespace

Reports::Reports(const Community& community, const Parameters& params, Variant variant, ReportFiles& files,
                 std::FILE* out)
    : community_(community),
      params_(params),
      variant_(variant),
      files_(files),
      out_(out),
      n_simulations_(params.simulations),
      weekly_(static_cast<std::size_t>(params.simulations)),
      simulation_results_(static_cast<std::size_t>(params.simulations)),
      infection_history_(static_cast<std::size_t>(community.popsize) * static_cast<std::size_t>(params.simulations)) {}

Counts3 Reports::counts_of(const RunState& run) {
  return {run.run_infections, run.run_hospitalizations, run.run_deaths};
}

AgeGroupCounts Reports::age_groups_of(const RunState& run) {
  return {run.infections_by_age_group, run.hospitalizations_by_age_group, run.deaths_by_age_group};
}

void Reports::write_age_group_line(std::FILE* f, const char* prefix, std::int32_t first, std::int32_t total,
                                   const std::array<std::int32_t, 10>& v, const char* ending) {
  std::fprintf(f, "%s%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%s", prefix, first, total, v[1], v[2], v[3], v[4],
               v[5], v[6], v[7], v[8], v[9], ending);
}

void Reports::write_progress_heading() {
  std::fprintf(out_, "%s\n", params_.title.c_str());
  std::fprintf(out_, "SIM\tILL\t\tHOSPITALIZED\tDEAD\t\t\t\n");
}

void Reports::write_daily_headings(std::int32_t simulation_number) {
  simulation_number_ = simulation_number;
  const char* title = params_.title.c_str();
  struct Heading {
    ReportFile file;
    const char* first;
    const char* columns;
  };
  std::fprintf(files_[kDayReport], "\n\n### DAYLY REPORT FOR NEW ILLNESS, HOSPITALLZED & DEATH ### \n\n");
  std::fprintf(files_[kDayReport], "SIMULATION %i \n", simulation_number);
  std::fprintf(files_[kDayReport], "DAYS\tNewIlln\tNewHosp\tNewDead\n");
  std::fprintf(files_[kDayReportSheet], "\n\n### DAYLY REPORT FOR NEW ILLNESS, HOSPITALLZED & DEATH FOR %s ### \n\n",
               title);
  std::fprintf(files_[kDayReportSheet], "SIMULATION %i \n", simulation_number);
  std::fprintf(files_[kDayReportSheet], "DAYS\tNewIlln\tNewHosp\tNewDead\n");
  const Heading by_age_group[] = {
      {kDayAgIlln, "\n\n### DAYLY REPORT FOR NEW ILLNESS BY AGE GROUP ### \n\n", "DAYS\tNIlln"},
      {kDayAgIllnSheet, "\n\n### DAYLY REPORT FOR NEW ILLNESS BY AGE GROUP ### \n\n", "DAYS\tNIlln"},
      {kDayAgHospSheet, "\n\n### DAYLY REPORT FOR NEW HOSPITALIZED BY AGE GROUP ### \n\n", "DAYS\tNHosp"},
      {kDayAgDeadSheet, "\n\n### DAYLY REPORT FOR NEW DEATH ### \n\n", "DAYS\tNDead"},
  };
  for (const Heading& h : by_age_group) {
    std::fputs(h.first, files_[h.file]);
    std::fprintf(files_[h.file], "SIMULATION %i \n", simulation_number);
    std::fprintf(files_[h.file], "%s%s", h.columns, kAgeGroupColumns);
  }
}

void Reports::write_weekly_headings() {
  std::fprintf(files_[kWeekReport], "\n\n### WEEKLY REPORT FOR NEW ILLNESS, HOSPITALLZED & DEATH ### \n\n");
  std::fprintf(files_[kWeekReport], "SIMULATION %i \n", simulation_number_);
  std::fprintf(files_[kWeekReport], "DAYS\tNewIlln\tNewHosp\tNewDead\n");
  struct Heading {
    ReportFile file;
    const char* first;
    const char* columns;
  };
  const Heading by_age_group[] = {
      {kWeekAgIlln, "\n\n### WEEKLY REPORT FOR NEW ILLNESS BY AGE GROUP ### \n\n", "DAYS\tNIlln"},
      {kWeekAgHosp, "\n\n### WEEKLY REPORT FOR NEW HOSPITALIZED BY AGE GROUP ### \n\n", "DAYS\tNHosp"},
      {kWeekAgDead, "\n\n### WEEKLY REPORT FOR NEW DEATH ### \n\n", "DAYS\tNDead"},
  };
  for (const Heading& h : by_age_group) {
    std::fputs(h.first, files_[h.file]);
    std::fprintf(files_[h.file], "SIMULATION %i \n", simulation_number_);
    std::fprintf(files_[h.file], "%s%s", h.columns, kAgeGroupColumns);
  }
}

void Reports::daily_lines(const RunState& run) {
  const Counts3 now = counts_of(run);
  today_ = {now.infections - day_base_.infections, now.hospitalizations - day_base_.hospitalizations,
            now.deaths - day_base_.deaths};
  std::fprintf(files_[kDayReport], "%i\t\t%i\t\t%i\t\t%i\t\t\n", run.day, today_.infections, today_.hospitalizations,
               today_.deaths);
  std::fprintf(files_[kDayReportSheet], "%i\t%i\t%i\t%i\n", run.day, today_.infections, today_.hospitalizations,
               today_.deaths);
  day_base_ = now;
  const AgeGroupCounts groups = age_groups_of(run);
  for (int kind = 0; kind < 3; ++kind)
    for (int g = 1; g <= 9; ++g) {
      today_by_age_group_[kind][g] = groups[kind][g] - day_base_by_age_group_[kind][g];
      day_base_by_age_group_[kind][g] = groups[kind][g];
    }
  const std::int32_t totals[3] = {today_.infections, today_.hospitalizations, today_.deaths};
  const ReportFile files[3] = {kDayAgIlln, kDayAgHosp, kDayAgDead};
  const ReportFile sheets[3] = {kDayAgIllnSheet, kDayAgHospSheet, kDayAgDeadSheet};
  for (int kind = 0; kind < 3; ++kind)
    write_age_group_line(files_[files[kind]], "", run.day, totals[kind], today_by_age_group_[kind], "\n");
  for (int kind = 0; kind < 3; ++kind)
    write_age_group_line(files_[sheets[kind]], "", run.day, totals[kind], today_by_age_group_[kind], "\n");
}

void Reports::weekly_lines(const RunState& run) {
  const std::int32_t totals[3] = {today_.infections, today_.hospitalizations, today_.deaths};
  const ReportFile files[3] = {kWeekAgIlln, kWeekAgHosp, kWeekAgDead};
  std::fprintf(files_[kWeekReport], "%i\t\t%i\t\t%i\t\t%i\t\t\n", run.day, totals[0], totals[1], totals[2]);
  for (int kind = 0; kind < 3; ++kind)
    write_age_group_line(files_[files[kind]], "", run.day, totals[kind], today_by_age_group_[kind], "\n");
  if (run.day % 7 != 0) return;

  ++week_number_;
  if (max_week_number_ < week_number_) max_week_number_ = week_number_;
  const Counts3 now = counts_of(run);
  const std::int32_t week[3] = {now.infections - week_base_.infections,
                                now.hospitalizations - week_base_.hospitalizations, now.deaths - week_base_.deaths};
  const AgeGroupCounts groups = age_groups_of(run);
  AgeGroupCounts week_by_age_group{};
  for (int kind = 0; kind < 3; ++kind)
    for (int g = 1; g <= 9; ++g) week_by_age_group[kind][g] = groups[kind][g] - week_base_by_age_group_[kind][g];

  std::FILE* report = files_[kWeekReport];
  std::fprintf(report, "Week %i \t%i\t\t%i\t\t%i\n\n", week_number_, week[0], week[1], week[2]);
  std::fprintf(report, "WEEK PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE %i\n", community_.popsize);
  float as_float[3];
  for (int kind = 0; kind < 3; ++kind) {
    as_float[kind] = static_cast<float>(week[kind]);
    if (week_number_ <= kWeeksPerRun)
      weekly_[static_cast<std::size_t>(simulation_number_ - 1)][kind][week_number_ - 1] = as_float[kind];
  }
  std::fprintf(report, "Proportion\t%6.6f\t%6.6f\t%6.6f\n", static_cast<double>(as_float[0]),
               static_cast<double>(as_float[1]), static_cast<double>(as_float[2]));
  for (int kind = 0; kind < 3; ++kind) week_sum_[kind] += as_float[kind];
  std::fprintf(report, "Sum Wk Pp\t%6.6f\t%6.6f\t%6.6f\n\n\n", static_cast<double>(week_sum_[0]),
               static_cast<double>(week_sum_[1]), static_cast<double>(week_sum_[2]));
  for (int kind = 0; kind < 3; ++kind)
    write_age_group_line(files_[files[kind]], "WK ", week_number_, week[kind], week_by_age_group[kind],
                         "\n\n\n\n\n");
  week_base_by_age_group_ = groups;
  week_base_ = now;
}

void Reports::school_closed(SchoolLevel level, std::int32_t record, std::int32_t day) {
  const char* format = "Closing high school %i on day %i\n";
  switch (level) {
    case SchoolLevel::kDaycare: format = "Closing daycare %i on day %i\n"; break;
    case SchoolLevel::kElementary: format = "Closing elem school %i on day %i\n"; break;
    case SchoolLevel::kMiddle: format = "Closing middle school %i on day %i\n"; break;
    case SchoolLevel::kHigh:
    case SchoolLevel::kNone: break;
  }
  std::fprintf(out_, format, record, day);
}

void Reports::run_finished(const RunState& run) {
  std::int32_t persons[5][2] = {};
  std::int32_t infected[5][2] = {};
  for (std::int32_t i = 1; i <= community_.popsize; ++i) {
    const Person& p = community_.persons[i];
    if (p.age_class < 1 || p.age_class > 4) continue;
    const int status = p.vaccinated ? 1 : 0;
    ++persons[p.age_class][status];
    if (run.persons[i].disease_day != 0) ++infected[p.age_class][status];
  }
  std::int64_t sum_persons[2] = {}, sum_infected[2] = {};
  for (int c = 1; c <= 4; ++c)
    for (int s = 0; s < 2; ++s) {
      sum_persons[s] += persons[c][s];
      sum_infected[s] += infected[c][s];
    }
  SimulationResult& result = simulation_results_[static_cast<std::size_t>(simulation_number_ - 1)];
  result.attack_unvaccinated = static_cast<double>(sum_infected[0]) / (static_cast<double>(sum_persons[0]) + 0.001);
  result.attack_vaccinated = static_cast<double>(sum_infected[1]) / (static_cast<double>(sum_persons[1]) + 0.001);
  result.attack_overall = ratio(static_cast<double>(sum_infected[0] + sum_infected[1]),
                                static_cast<double>(sum_persons[0] + sum_persons[1]));
  for (int c = 1; c <= 4; ++c) {
    class_attack_sum_[c][0] += ratio(infected[c][0], persons[c][0]);
    class_attack_sum_[c][1] += (infected[c][1] + 0.0000001) / (persons[c][1] + 0.01);
    class_attack_sum_[c][2] += ratio(infected[c][0] + infected[c][1], persons[c][0] + persons[c][1]);
  }
  for (const std::int32_t i : community_.nursing_residents) {
    const PersonState& p = run.persons[i];
    if (p.dead == 1) ++nursing_dead_;
    if (p.disease_day == -1) ++nursing_ill_;
    if (p.ever_hospitalized == 1) ++nursing_hosp_;
  }
  const double popsize = community_.popsize;
  std::fprintf(out_, "%i\t%6.6f\t%6.6f\t%6.6f\n", simulation_number_, run.run_infections / popsize,
               run.run_hospitalizations / popsize, run.run_deaths / popsize);
  result.days = run.day;
}

void Reports::write_simulation_summaries(const RunState& run) {
  const double popsize = community_.popsize;
  const Counts3 totals = counts_of(run);
  std::fprintf(files_[kDayReport], "Total\t\t%i\t\t%i\t\t%i\n\n", totals.infections, totals.hospitalizations,
               totals.deaths);
  std::fprintf(files_[kDayReportSheet], "Total\t%i\t%i\t%i\n\n", totals.infections, totals.hospitalizations,
               totals.deaths);
  for (const ReportFile f : {kDayReport, kDayReportSheet}) {
    std::fprintf(files_[f], "OVERALL PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE %i\n", community_.popsize);
    std::fprintf(files_[f], "Proportion\t%6.6f\t%6.6f\t%6.6f\n", totals.infections / popsize,
                 totals.hospitalizations / popsize, totals.deaths / popsize);
  }
  const AgeGroupCounts groups = age_groups_of(run);
  const std::int32_t kind_totals[3] = {totals.infections, totals.hospitalizations, totals.deaths};
  const ReportFile files[3] = {kDayAgIlln, kDayAgHosp, kDayAgDead};
  const ReportFile sheets[3] = {kDayAgIllnSheet, kDayAgHospSheet, kDayAgDeadSheet};
  for (int kind = 0; kind < 3; ++kind) {
    std::array<std::int32_t, 10> values{};
    for (int g = 1; g <= 9; ++g) values[g] = groups[kind][g] - sim_base_by_age_group_[kind][g];
    std::FILE* targets[2] = {files_[files[kind]], files_[sheets[kind]]};
    for (std::FILE* f : targets) {
      std::fprintf(f, "TOTAL\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t\n\n\n", kind_totals[kind], values[1], values[2],
                   values[3], values[4], values[5], values[6], values[7], values[8], values[9]);
    }
    if (variant_ == Variant::kIntervention) {
      std::fputs(run.school_closing_flag ? "\n\n There is school closing at this simulation \n\n"
                                         : "\n\n There is not any school closing at this simulation \n\n",
                 files_[sheets[kind]]);
    }
    sim_base_by_age_group_[kind] = groups[kind];
  }
  day_base_ = {};
  week_base_ = {};
  week_number_ = 0;
  week_sum_ = {};
  const auto n = static_cast<std::size_t>(n_simulations_);
  for (std::int32_t i = 1; i <= community_.popsize; ++i)
    infection_history_[static_cast<std::size_t>(i - 1) * n + static_cast<std::size_t>(simulation_number_ - 1)] =
        static_cast<std::int16_t>(run.persons[i].infection_day);
}

void Reports::write_final_statistics(const RunState& run) {
  const std::int32_t n = n_simulations_;
  const double n_popsize = static_cast<double>(std::int64_t{n} * community_.popsize);

  // Weekly averages over the simulations.
  std::FILE* sum = files_[kWeekReportSum];
  std::FILE* sheet = files_[kWeekReportSumSheet];
  std::fprintf(sum, "\nWeekly Average Proportion Rate for %i Simulations\n\n", n);
  std::fprintf(sum, "Weeks\t\tIllness\tHospitalized  Death");
  std::fprintf(sheet, "\nWeekly Average Proportion Rate for %i Simulations\n\n", n);
  std::fprintf(sheet, "Weeks\tIllness\tHospitalized\tDeath\n");
  double week_totals[3] = {0, 0, 0};
  const double scale[3] = {10000, 100000, 100000};
  for (int w = 1; w <= max_week_number_ && w <= kWeeksPerRun; ++w) {
    double average[3];
    for (int kind = 0; kind < 3; ++kind) {
      double total = 0;
      for (std::int32_t s = 0; s < n; ++s) total += weekly_[static_cast<std::size_t>(s)][kind][w - 1];
      average[kind] = total * scale[kind] / n_popsize;
    }
    std::fprintf(sum, "\nWeek %i\t%0.8f\t%0.8f\t%0.8f\n", w, average[0], average[1], average[2]);
    std::fprintf(sheet, "Week %i\t%0.8f\t%0.8f\t%0.8f\n", w, average[0], average[1], average[2]);
    for (int kind = 0; kind < 3; ++kind) week_totals[kind] += average[kind];
  }
  for (std::FILE* f : {sum, sheet})
    std::fprintf(f, "\n\nTotal \t%0.8f\t%0.8f\t%0.8f\n", week_totals[0], week_totals[1], week_totals[2]);
  for (const ReportFile f : {kWeekReportSum, kWeekReportSumSheet, kDayReport, kDayReportSheet, kDayAgIlln, kDayAgHosp,
                             kDayAgDead, kDayAgIllnSheet, kDayAgHospSheet, kDayAgDeadSheet, kWeekReport, kWeekAgIlln,
                             kWeekAgHosp, kWeekAgDead})
    files_.close(f);

  // Infection histories.
  std::FILE* outcome = files_[kOutcome];
  for (std::int32_t i = 1; i <= community_.popsize; ++i) {
    const Person& p = community_.persons[i];
    std::fprintf(outcome, "pop_i=%i   id =%i\tfamily =%i\t\n", i, p.id, p.household);
    const std::int16_t* history = &infection_history_[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n)];
    for (std::int32_t k = 0; k < n; ++k) std::fprintf(outcome, "pepole_i=%i,   daysinfs_i =%i\t\n", k, history[k]);
    std::fputs("\n\n", outcome);
  }
  files_.close(kOutcome);

  // Attack rates over the simulations.
  struct Stats {
    double mean, stddev, min, max;
  };
  const auto stats_of = [&](double SimulationResult::*field) {
    double total = 0, max = 0, min = 1;
    for (const SimulationResult& r : simulation_results_) {
      const double x = r.*field;
      total += x;
      if (x > max) max = x;
      if (x < min) min = x;
    }
    const double mean = total / n;
    double squares = 0;
    for (const SimulationResult& r : simulation_results_) squares += (r.*field - mean) * (r.*field - mean);
    return Stats{mean, std::sqrt(squares / n), min, max};
  };
  const Stats unvaccinated = stats_of(&SimulationResult::attack_unvaccinated);
  const Stats vaccinated = stats_of(&SimulationResult::attack_vaccinated);
  const Stats overall = stats_of(&SimulationResult::attack_overall);

  std::FILE* summary = files_[kSummary];
  std::fprintf(summary, "\n");
  std::fprintf(summary, "%s\n", params_.title.c_str());
  std::fprintf(summary, "AVERAGE ATTACK RATES BY AGE GROUP\n");
  std::fprintf(summary, "AGE\tUNVAC\t\tVAC\t\tOVERALL\n");
  for (int c = 1; c <= 4; ++c)
    std::fprintf(summary, "%i\t%0.4f\t%0.4f\t%0.4f\n", c, class_attack_sum_[c][0] / n, class_attack_sum_[c][1] / n,
                 class_attack_sum_[c][2] / n);
  std::fprintf(summary, "\n\n\n");
  std::fprintf(summary, "AVERAGE OVER ALL %i SIMULATIONS\n", n);
  std::fprintf(summary, "UNVACCINATED: MEAN %f    STDDEV %f   MIN %f   MAX %f\n", unvaccinated.mean,
               unvaccinated.stddev, unvaccinated.min, unvaccinated.max);
  std::fprintf(summary, "VACCINATED: MEAN %f    STDDEV %f   MIN %f   MAX %f\n", vaccinated.mean, vaccinated.stddev,
               vaccinated.min, vaccinated.max);
  std::fprintf(summary, "OVERALL: MEAN %f    STDDEV %f   MIN %f   MAX %f\n", overall.mean, overall.stddev,
               overall.min, overall.max);
  std::fprintf(summary, "\nATTACK,HOSPITALIZATION,DEATH RATES BY AGE GROUP\n");
  const AgeGroupCounts groups = age_groups_of(run);
  std::int64_t group_totals[3] = {0, 0, 0};
  for (int g = 1; g <= 9; ++g) {
    const double denominator = static_cast<double>(n) * community_.age_group_size[g];
    std::fprintf(summary, "AGE GROUP %i: %6.6f\t %6.6f\t %6.6f\n", g, ratio(groups[0][g], denominator),
                 ratio(groups[1][g], denominator), ratio(groups[2][g], denominator));
    for (int kind = 0; kind < 3; ++kind) group_totals[kind] += groups[kind][g];
  }
  std::fprintf(summary, "OVERALL: %6.6f\t %6.6f\t %6.6f\n", ratio(static_cast<double>(group_totals[0]), n_popsize),
               ratio(static_cast<double>(group_totals[1]), n_popsize),
               ratio(static_cast<double>(group_totals[2]), n_popsize));

  std::FILE* simdata = files_[kSimData];
  std::fprintf(simdata, "UNVAC\t\tVAC\t\tOVERALL\tDAYS\n");
  for (const SimulationResult& r : simulation_results_)
    std::fprintf(simdata, "%f\t%f\t%f\t%i\n", r.attack_unvaccinated, r.attack_vaccinated, r.attack_overall, r.days);

  const double resident_runs =
      static_cast<double>(static_cast<std::int64_t>(community_.nursing_residents.size()) * n);
  std::fprintf(summary, "NURSING HOME STATISTICS\n");
  std::fprintf(summary, "ILL: %5.5f\tHOSP: %5.5f\tDEAD: %5.5f\n", ratio(nursing_ill_, resident_runs),
               ratio(nursing_hosp_, resident_runs), ratio(nursing_dead_, resident_runs));
  files_.close(kSummary);
  files_.close(kSimData);
}

}  // namespace orvane
