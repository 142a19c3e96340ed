// The names runs go by in orvane_plot's tables and charts.

#include "run_labels.hpp"

#include <gtest/gtest.h>

namespace orvane::plot {
namespace {

struct Given {
  const char* directory;
  const char* title;
  Variant variant;
};

std::vector<std::string> labels_of(const std::vector<Given>& given,
                                   const std::vector<std::string>& chosen = {}) {
  std::vector<LabeledRun> runs;
  for (const Given& g : given) {
    LabeledRun run;
    run.reports.directory = g.directory;
    run.reports.title = g.title;
    run.reports.variant = g.variant;
    runs.push_back(run);
  }
  label_runs(runs, chosen);
  std::vector<std::string> labels;
  for (const LabeledRun& run : runs) labels.push_back(run.label);
  return labels;
}

TEST(RunLabels, BaselineAndInterventionOnlyWhenTheRunsAreSo) {
  constexpr Variant bas = Variant::kBaseline, itv = Variant::kIntervention;
  struct Case {
    std::vector<Given> runs;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {{{"/s/one", "Flu", itv}}, {"intervention"}},
      {{{"/s/b", "Flu", bas}, {"/s/i", "Flu", itv}}, {"baseline", "intervention"}},
      {{{"/s/i", "Flu", itv}, {"/s/b", "Flu", bas}},
       {"intervention", "baseline"}},  // as they are, in any order
      // Two of one program: their titles, or the ends of their paths when the titles repeat.
      {{{"/s/a", "Close at 1%", itv}, {"/s/b", "Close at 5%", itv}}, {"Close at 1%", "Close at 5%"}},
      {{{"/s/a/run", "Flu", itv}, {"/s/b/run", "Flu", itv}}, {"a/run", "b/run"}},
      {{{"/s/b1", "Flu", bas}, {"/s/b2", "Flu", bas}}, {"b1", "b2"}},
      // Each run as short as it can be: only the runs that share an end need more of their path.
      {{{"/s/a", "T1", itv}, {"/x/c", "Never", itv}, {"/y/twin", "Never", itv}}, {"T1", "c", "twin"}},
      {{{"/p/a/run", "", itv}, {"/p/b/run", "", itv}, {"/p/c", "", itv}}, {"a/run", "b/run", "c"}},
      // A path's end that is another run's title takes one part more.
      {{{"/p/q", "c", itv}, {"/m/c", "T", itv}, {"/n/d", "T", itv}}, {"c", "m/c", "d"}},
      // Control characters would break a table's row.
      {{{"/s/a", "Tab\there", itv}, {"/s/new\nline", "", itv}, {"/s/c", "", bas}},
       {"Tab here", "new line", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels.front());
    EXPECT_EQ(labels_of(c.runs), c.labels);
  }
}

TEST(RunLabels, ChosenLabelsWin) {
  const std::vector<Given> runs = {{"/s/b", "Flu", Variant::kBaseline},
                                   {"/s/i", "Flu", Variant::kIntervention}};
  EXPECT_EQ(labels_of(runs, {"before", "after"}), (std::vector<std::string>{"before", "after"}));
}

}  // namespace
}  // namespace orvane::plot
