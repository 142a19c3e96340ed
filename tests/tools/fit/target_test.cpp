// Target tables: what is read, what is refused with its line and column, and the distance.

#include "target.hpp"

#include <gtest/gtest.h>

#include "fit_spec.hpp"

namespace orvane::fit {
namespace {

// A byte order mark, CRLF line ends and a blank line are accepted; rows keep file order (period 3
// before 1), and observed is indexed by column first, then row.
TEST(Target, ReadsDaysOrWeeksAndAnyCountColumns) {
  const Target t =
      read_target("\xEF\xBB\xBFweek\tinfections\tdeaths_ag9\r\n3\t10\t0.5\r\n\r\n1\t4\t0\r\n", "t.tsv");
  EXPECT_TRUE(t.weekly);
  EXPECT_EQ(t.periods, (std::vector<int>{3, 1}));
  EXPECT_EQ(t.columns, (std::vector<std::string>{"infections", "deaths_ag9"}));
  EXPECT_EQ(t.observed[0], (std::vector<double>{10, 4}));
  EXPECT_EQ(t.observed[1], (std::vector<double>{0.5, 0}));
  // A first column named day gives a daily target.
  EXPECT_FALSE(read_target("day\thospitalizations\n84\t1\n", "t.tsv").weekly);
}

// Each bad table must throw FitError whose message begins with the listed text, file name and line
// or column included.
TEST(Target, RefusalsNameTheLineAndColumn) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "t.tsv line 1: the header is missing"},
      {"day infections\n1 2\n",
       "t.tsv line 1: the header has a single column; columns are separated by tabs"},
      {"month\tinfections\n1\t2\n", "t.tsv line 1 column 1: the first column is day or week"},
      {"day\tcases\n1\t2\n", "t.tsv line 1 column 2: \"cases\" is not a count of daily.tsv"},
      {"day\tinfections\tinfections\n", "t.tsv line 1 column 3: infections is given twice"},
      {"day\tinfections\n", "t.tsv: no observations"},
      {"day\tinfections\n0\t5\n", "t.tsv line 2 column 1: \"0\" is not a day from 1 to 84"},
      {"day\tinfections\n85\t5\n", "t.tsv line 2 column 1: \"85\" is not a day from 1 to 84"},
      {"week\tinfections\n13\t5\n", "t.tsv line 2 column 1: \"13\" is not a week from 1 to 12"},
      {"day\tinfections\n 1\t5\n", "t.tsv line 2 column 1"},
      {"day\tinfections\n1\t5\n1\t6\n", "t.tsv line 3 column 1: day 1 is listed twice"},
      {"day\tinfections\tdeaths\n1\t5\t-1\n", "t.tsv line 2 column 3 (deaths): \"-1\" is not a count"},
      {"day\tinfections\n1\tabc\n", "t.tsv line 2 column 2 (infections): \"abc\" is not a count"},
      {"day\tinfections\n1\t\n", "t.tsv line 2 column 2 (infections): \"\" is not a count"},
      {"day\tinfections\n1\tinf\n", "t.tsv line 2 column 2"},
      {"day\tinfections\n1\n", "t.tsv line 2: 1 cells, the header has 2 (columns are separated by tabs)"},
  };
  for (const auto& c : cases) {
    try {
      read_target(c.text, "t.tsv");
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const FitError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// Day d carries d infections and 2d deaths in the ninth age group (index 8), which the column
// deaths_ag9 must find.
TEST(Target, WeeksSumTheirDaysAndAgeGroupsAreFound) {
  plot::SimulationReport sim;
  for (int day = 1; day <= 84; ++day) {
    plot::DayRow row;
    row.day = day;
    row.infections.total = day;
    row.deaths.by_age_group[8] = 2 * day;
    sim.days.push_back(row);
  }
  // Week 2 is days 8 to 14, summing to 77; week 12 is days 78 to 84, summing to 567.
  const Target weekly = read_target("week\tinfections\tdeaths_ag9\n2\t0\t0\n12\t0\t0\n", "t");
  EXPECT_EQ(simulated_counts(sim, weekly, 0),
            (std::vector<double>{8 + 9 + 10 + 11 + 12 + 13 + 14, 78 + 79 + 80 + 81 + 82 + 83 + 84}));
  // The third argument picks the target column; column 1 is deaths_ag9, so each week's sum is
  // doubled: 154 and 1134.
  EXPECT_EQ(simulated_counts(sim, weekly, 1), (std::vector<double>{2 * 77, 2 * 567}));
  const Target daily = read_target("day\tinfections\n5\t0\n", "t");
  EXPECT_EQ(simulated_counts(sim, daily, 0), (std::vector<double>{5}));
}

TEST(Target, DistanceIsScaleFreeAcrossColumns) {
  // infections: observed 4, 9; simulated 1, 16: ((1-2)^2 + (4-3)^2) / 13.
  // deaths: observed 0, 0 (total taken as 1); simulated 1, 0: 1.
  const Target t = read_target("day\tinfections\tdeaths\n1\t4\t0\n2\t9\t0\n", "t");
  // The second argument holds simulated counts column by column, one value per target row; the
  // third is the reported share.
  EXPECT_NEAR(distance(t, {{1, 16}, {1, 0}}, 1.0), 2.0 / 13 + 1, 1e-12);
  // The reported share multiplies the simulated counts: 4 * 0.25 = 1 and 16 * 0.25 = 4.
  EXPECT_NEAR(distance(t, {{4, 64}, {0, 0}}, 0.25), 2.0 / 13, 1e-12);
  // A column's counts scaled by 100, observed and simulated alike, weigh the same.
  const Target big = read_target("day\tinfections\tdeaths\n1\t400\t0\n2\t900\t0\n", "t");
  // Scaling a column by 100 scales square roots by 10: infections give (100 + 100) / 1300 = 2/13
  // again, while the deaths column stays at 1.
  EXPECT_NEAR(distance(big, {{100, 1600}, {1, 0}}, 1.0), distance(t, {{1, 16}, {1, 0}}, 1.0), 1e-12);
}

}  // namespace
}  // namespace orvane::fit
