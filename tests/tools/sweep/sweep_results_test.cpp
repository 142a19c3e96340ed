// The sweep's statistics against computations of the test's own: Student's t against published tables,
// the intervals of the mean and the paired differences recomputed from simulations.tsv, take-off on a
// town where some simulations fade out, and the closure costs against the programs' "Closing" lines.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "statistics.hpp"
#include "sweep_test_support.hpp"

namespace orvane::sweep::testing {
namespace {

// t(0.975, df) from published tables (to nine digits).
const std::map<int, double> kT975 = {
    {1, 12.706204736}, {2, 4.302652730},  {3, 3.182446305},  {4, 2.776445105},  {7, 2.364624252},
    {9, 2.262157163},  {15, 2.131449546}, {19, 2.093024054}, {29, 2.045229642}, {100, 1.983971519}};

/// t(0.975, df) of the test's own: the density integrated by Simpson's rule, then bisection.
double t975(int df) {
  const double nu = df;
  const double c = std::exp(std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2)) / std::sqrt(nu * M_PI);
  const auto mass = [&](double x) {  // P(0 <= T <= x)
    const int n = 20000;
    const double h = x / n;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
      const double f = c * std::pow(1 + (i * h) * (i * h) / nu, -(nu + 1) / 2);
      sum += f * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
    }
    return sum * h / 3;
  };
  double lo = 0, hi = 20;
  for (int i = 0; i < 60; ++i) ((mass((lo + hi) / 2) < 0.475) ? lo : hi) = (lo + hi) / 2;
  return (lo + hi) / 2;
}

TEST(StudentT, QuantilesMatchPublishedTables) {
  for (const auto& [df, t] : kT975) {
    EXPECT_NEAR(student_t_quantile(0.975, df), t, 1e-8) << df;
    EXPECT_NEAR(student_t_quantile(0.025, df), -t, 1e-8) << df;
    EXPECT_NEAR(student_t_cdf(t, df), 0.975, 1e-10) << df;
  }
  EXPECT_NEAR(student_t_quantile(0.95, 10), 1.812461123, 1e-8);
  EXPECT_EQ(student_t_quantile(0.5, 3), 0);
  for (int df : {5, 12, 37}) EXPECT_NEAR(student_t_quantile(0.975, df), t975(df), 1e-7) << df;
}

TEST(StudentT, IntervalOfTheMean) {
  // 1..5: mean 3, sd sqrt(2.5), half width 2.776445105 * sqrt(2.5) / sqrt(5).
  const auto in = mean_interval({4, 1, 3, 2, 5});
  ASSERT_TRUE(in);
  EXPECT_DOUBLE_EQ(in->mean, 3);
  EXPECT_NEAR(in->lo, 3 - 2.776445105 * std::sqrt(0.5), 1e-8);
  EXPECT_NEAR(in->hi, 3 + 2.776445105 * std::sqrt(0.5), 1e-8);
  EXPECT_FALSE(mean_interval({7}));
  const auto flat = mean_interval({2, 2, 2});
  ASSERT_TRUE(flat);
  EXPECT_DOUBLE_EQ(flat->lo, 2);
  EXPECT_DOUBLE_EQ(flat->hi, 2);
}

/// The test's own interval: mean and half width from the values, t from the published table.
std::array<double, 3> interval_of(const std::vector<double>& v) {
  double mean = 0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  double squares = 0;
  for (double x : v) squares += (x - mean) * (x - mean);
  const double sd = std::sqrt(squares / static_cast<double>(v.size() - 1));
  const double half = t975(static_cast<int>(v.size()) - 1) * sd / std::sqrt(static_cast<double>(v.size()));
  return {mean, mean - half, mean + half};
}

// Two scenarios, five replicates of four simulations: the intervals of the mean, the paired differences,
// take-off (at 10%, where some simulations of the small town fade out) and the closure costs.
TEST(SweepResults, TablesAgreeWithAnIndependentComputation) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const SweepCall s =
      sweep({"--base", base, "--out", dir / "out", "--replicates", "5", "--takeoff", "0.1", "--reference",
             "2", "--no-charts", "--vary", "illness-incidence-to-close-schools=2,0.001"},
            dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  const auto sims = read_table(dir / "out" / "results" / "simulations.tsv");
  const auto scenarios = read_table(dir / "out" / "results" / "scenarios.tsv");
  const auto differences = read_table(dir / "out" / "results" / "differences.tsv");
  ASSERT_EQ(sims.size(), 40u);
  ASSERT_EQ(scenarios.size(), 2u);
  ASSERT_EQ(differences.size(), 1u);

  std::map<std::string, std::vector<double>> attack, taken_attack;
  std::map<std::pair<std::string, std::string>, double> keyed;  // (scenario, replicate/simulation) -> attack
  std::size_t faded = 0;
  for (const Row& r : sims) {
    const double a = std::stod(r.at("attack_overall"));
    attack[r.at("scenario")].push_back(a);
    if (a >= 0.1) taken_attack[r.at("scenario")].push_back(a);
    faded += a < 0.1 ? 1 : 0;
    EXPECT_EQ(r.at("took_off"), a >= 0.1 ? "yes" : "no");
    keyed[{r.at("scenario"), r.at("replicate") + "/" + r.at("simulation")}] = a;
  }
  EXPECT_GT(faded, 0u) << "the fixture must hold simulations that fade out";
  for (const Row& sc : scenarios) {
    const std::string name = sc.at("scenario");
    SCOPED_TRACE(name);
    const auto all = interval_of(attack[name]);
    EXPECT_NEAR(std::stod(sc.at("attack_overall_mean")), all[0], 1e-6);
    EXPECT_NEAR(std::stod(sc.at("attack_overall_mean_lo95")), all[1], 1e-6);
    EXPECT_NEAR(std::stod(sc.at("attack_overall_mean_hi95")), all[2], 1e-6);
    EXPECT_NEAR(std::stod(sc.at("takeoff_share")),
                static_cast<double>(taken_attack[name].size()) / static_cast<double>(attack[name].size()),
                1e-6);
    const auto taken = interval_of(taken_attack[name]);
    EXPECT_NEAR(std::stod(sc.at("attack_overall_takeoff_mean")), taken[0], 1e-6);
    EXPECT_NEAR(std::stod(sc.at("attack_overall_takeoff_lo95")), taken[1], 1e-6);
    EXPECT_NEAR(std::stod(sc.at("attack_overall_takeoff_hi95")), taken[2], 1e-6);
    EXPECT_EQ(sc.at("population"), "396");
  }
  std::vector<double> paired;
  for (const auto& [key, a] : keyed) {
    if (key.first == "0.001") paired.push_back(a - keyed.at({"2", key.second}));
  }
  ASSERT_EQ(paired.size(), 20u);
  const auto diff = interval_of(paired);
  EXPECT_EQ(differences[0].at("pairs"), "20");
  EXPECT_EQ(differences[0].at("reference"), "2");
  EXPECT_NEAR(std::stod(differences[0].at("attack_overall_diff_mean")), diff[0], 1e-6);
  EXPECT_NEAR(std::stod(differences[0].at("attack_overall_diff_lo95")), diff[1], 1e-6);
  EXPECT_NEAR(std::stod(differences[0].at("attack_overall_diff_hi95")), diff[2], 1e-6);

  // Closure costs against the programs' own lines, one run at a time.
  for (const Row& r : sims) {
    if (r.at("simulation") != "1") continue;
    const fs::path run = dir / "out" / "runs" / (r.at("scenario") + "-r" + r.at("replicate"));
    std::ifstream in(run / "stdout.txt");
    std::string line;
    int lines = 0, first = 0;
    std::set<std::string> schools;
    std::getline(in, line);  // the title
    while (std::getline(in, line) &&
           !(std::isdigit(static_cast<unsigned char>(line[0])) && line.find('\t') != std::string::npos)) {
      if (line.rfind("Closing ", 0) != 0) continue;
      ++lines;
      const int day = std::stoi(line.substr(line.rfind(' ') + 1));
      if (first == 0 || day < first) first = day;
      schools.insert(line.substr(0, line.find(" on day")));
    }
    SCOPED_TRACE(run.string());
    EXPECT_EQ(r.at("school_days_closed"), std::to_string(lines));
    EXPECT_EQ(r.at("schools_closed"), std::to_string(schools.size()));
    EXPECT_EQ(r.at("first_closure_day"), lines ? std::to_string(first) : "NA");
    EXPECT_EQ(r.at("school_closing"), lines ? "yes" : "no");
    if (r.at("scenario") == "2") {
      EXPECT_EQ(lines, 0);
    }
  }
  // Every column of every table is in the dictionary.
  std::set<std::string> described;
  for (const Row& r : read_table(dir / "out" / "results" / "columns.tsv"))
    described.insert(r.at("table") + " " + r.at("column"));
  for (const char* table : {"simulations.tsv", "scenarios.tsv", "differences.tsv"}) {
    const auto rows = read_table(dir / "out" / "results" / table);
    ASSERT_FALSE(rows.empty()) << table;
    for (const auto& [column, value] : rows.front())
      EXPECT_TRUE(described.count(std::string(table) + " " + column)) << table << " " << column;
  }
}

}  // namespace
}  // namespace orvane::sweep::testing
