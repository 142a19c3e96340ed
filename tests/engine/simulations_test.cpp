// All simulations of a program: the order of the observer's hooks and one random stream across
// the runs.

#include "engine/simulations.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_harness.hpp"
#include "engine/simulation.hpp"

namespace orvane::testing {
namespace {

/// Every hook in the order it came, school closings counted per day.
class HookSequence : public RunObserver {
 public:
  void all_started() override { log.push_back("all started"); }
  void run_started(std::int32_t simulation) override { log.push_back("run " + std::to_string(simulation)); }
  void day_finished(const RunState& run) override { log.push_back("day " + std::to_string(run.day)); }
  void school_closed(SchoolLevel, std::int32_t, std::int32_t day) override {
    log.push_back("closed " + std::to_string(day));
  }
  void run_finished(const RunState& run) override {
    log.push_back("finished on day " + std::to_string(run.day));
  }
  void all_finished(const RunState& run) override {
    log.push_back("all finished " + std::to_string(run.day));
  }
  std::vector<std::string> log;
};

/// One person per household in 1000 households: four daycares, two elementary, two middle schools
/// and a high school, every one of them closed from day 1 by a threshold of 0.
std::string town() {
  std::vector<Row> rows;
  for (std::int32_t i = 1; i <= 20; ++i) rows.push_back({.id = i, .household = i, .age6 = 5, .group = 5});
  return population_text(1000, rows);
}

TEST(RunSimulations, EveryHookInItsPlaceForEverySimulation) {
  Parameters params = quiet_parameters();
  params.simulations = 3;
  params.illness_incidence_to_close_schools = 0;
  Engine e(town(), params);
  HookSequence observer;
  RunContext& ctx = e.ctx();
  run_simulations(ctx, e.rng, observer);

  std::vector<std::string> expected = {"all started"};
  for (int simulation = 1; simulation <= 3; ++simulation) {
    expected.push_back("run " + std::to_string(simulation));
    for (int day = 1; day <= kDaysPerRun; ++day) {
      expected.push_back("day " + std::to_string(day));
      for (int school = 0; school < 4 + 2 + 2 + 1; ++school)
        expected.push_back("closed " + std::to_string(day));
    }
    expected.push_back("finished on day 84");
  }
  expected.push_back("all finished 84");
  EXPECT_EQ(observer.log, expected);
}

TEST(RunSimulations, RunsContinueTheOneRandomStream) {
  // The same draws as the runs one after another by hand: nothing reseeds or draws between runs.
  Parameters params = quiet_parameters();
  params.simulations = 2;
  params.initial_infectives = 2;
  Engine together(town(), params, 17);
  Engine by_hand(town(), params, 17);
  for (Engine* e : {&together, &by_hand}) {
    e->community.persons[3].initial_infective = 1;
    e->community.persons[9].initial_infective = 1;
  }
  RunObserver silent;
  RunContext& ctx = together.ctx();
  run_simulations(ctx, together.rng, silent);
  RunContext& by_hand_ctx = by_hand.ctx();
  run_simulation(by_hand_ctx, by_hand.rng, silent);
  run_simulation(by_hand_ctx, by_hand.rng, silent);
  EXPECT_EQ(together.rng.draws(), by_hand.rng.draws());
  EXPECT_EQ(together.rng.state(), by_hand.rng.state());
}

}  // namespace
}  // namespace orvane::testing
