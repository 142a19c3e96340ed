// One round of runs on an engine of the test's own: which runs a call runs (never a complete one, a
// failed one only when asked), the files written before the engine starts, and every run that did not
// end well named with its reason, whatever the engine did.

#include "run_rounds.hpp"

#include <gtest/gtest.h>

#include <set>

#include "sweep_test_support.hpp"

namespace orvane::sweep::testing {
namespace {

/// What the fake engine makes of a run.
enum class Ending { kComplete, kFails, kUnrecorded, kLost, kNothing };

/// An engine that runs nothing: it writes into each run's directory what `endings` says, and records the
/// runs it was given.
class FakeEngine : public Engine {
 public:
  std::map<std::string, Ending> endings;
  EngineOutcome::Status status = EngineOutcome::Status::kFinished;
  std::vector<std::string> given;

  EngineOutcome finish_earlier_work(const std::vector<Run>&, Progress&) override { return {}; }
  EngineOutcome run(const std::vector<Run>& todo, Progress&) override {
    EngineOutcome outcome;
    outcome.status = status;
    for (const Run& run : todo) {
      given.push_back(run.name);
      switch (endings[run.name]) {
        case Ending::kComplete:
          for (const std::string& name : report_file_names(run.program)) write_file(run.directory / name, "");
          write_file(run.directory / kExitStatusFile, "0\n");
          break;
        case Ending::kFails:
          write_file(run.directory / kStderrFile, "orvane_itv: something\norvane_itv: the last line\n");
          write_file(run.directory / kExitStatusFile, "3\n");
          break;
        case Ending::kUnrecorded:
          outcome.unrecorded[run.name] = "its exit status 0 could not be recorded: No space left on device";
          break;
        case Ending::kLost:
          write_file(run.directory / kSlurmTaskFile, "7_1\n");
          break;
        case Ending::kNothing:
          break;
      }
    }
    return outcome;
  }
  std::string lost_run_reason(const Run& run) override { return "task of " + run.name + " lost"; }
};

struct Round {
  ScratchDir dir;
  std::vector<Run> runs;
  std::vector<RunInputs> inputs;
  std::string population;
  Programs programs;

  explicit Round(const std::vector<std::string>& names) {
    const fs::path base = make_base(dir.path());
    population = read_file(base / "pop.dat");
    const BaseInputs base_inputs =
        read_base_inputs(read_file(base / "baseline.txt"), read_file(base / "intervention.txt"));
    Plan plan;
    plan.keywords = {"seed"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      plan.scenarios.push_back({names[i], {std::to_string(i + 1)}, "test"});
      Run run;
      run.name = names[i];
      run.scenario = i;
      run.program = Variant::kIntervention;
      run.directory = dir / "out" / "runs" / names[i];
      runs.push_back(run);
    }
    for (std::size_t i = 0; i < names.size(); ++i)
      inputs.push_back(make_run_inputs(base_inputs, plan, plan.scenarios[i], std::nullopt));
    programs.variants = {Variant::kIntervention};
    programs.bas = "/bin/false";
    programs.itv = "/bin/true";
  }
  RoundFiles files() const {
    return {dir / "out", dir / "out" / "inputs" / "pop.dat", &population, &programs};
  }
};

TEST(RunRounds, WhatTheDirectoriesSayDecidesWhatRuns) {
  Round r({"done", "failed", "lost", "broken", "new"});
  FakeEngine engine;
  engine.endings = {{"done", Ending::kComplete},
                    {"failed", Ending::kFails},
                    {"lost", Ending::kLost},
                    {"broken", Ending::kComplete},
                    {"new", Ending::kNothing}};
  ASSERT_EQ(run_round(r.runs, r.inputs, {0, 1, 2, 3, 4}, r.files(), engine).failures.size(), 3u);
  // A run whose program said 0 but left a report out is not complete.
  fs::remove(r.runs[3].directory / "summary.out");
  write_file(r.runs[3].directory / kExitStatusFile, "0\n");

  const RunSelection kept = select_runs(r.runs, false, engine);
  EXPECT_EQ(kept.complete, 1u);
  EXPECT_EQ(kept.todo, (std::vector<std::size_t>{4}));
  const std::map<std::string, std::string> reasons = {{"failed", "exit status 3: orvane_itv: the last line"},
                                                      {"lost", "task of lost lost"},
                                                      {"broken", "exit status 0 but a report is missing"}};
  EXPECT_EQ(kept.failed_earlier, reasons);

  const RunSelection retried = select_runs(r.runs, true, engine);
  EXPECT_EQ(retried.complete, 1u);
  EXPECT_EQ(retried.todo, (std::vector<std::size_t>{1, 2, 3, 4}));
  EXPECT_TRUE(retried.failed_earlier.empty());
}

TEST(RunRounds, EveryRunThatDidNotEndWellIsNamedWithItsReason) {
  Round r({"a", "b", "c", "d", "e"});
  FakeEngine engine;
  engine.endings = {{"a", Ending::kComplete},
                    {"b", Ending::kFails},
                    {"c", Ending::kUnrecorded},
                    {"d", Ending::kLost},
                    {"e", Ending::kNothing}};
  const RoundOutcome round = run_round(r.runs, r.inputs, {0, 1, 2, 3, 4}, r.files(), engine);
  EXPECT_EQ(round.engine.status, EngineOutcome::Status::kFinished);
  const std::map<std::string, std::string> expected = {
      {"b", "exit status 3: orvane_itv: the last line"},
      {"c", "its exit status 0 could not be recorded: No space left on device"},
      {"d", "task of d lost"},
      {"e", "did not run (no exit status recorded)"}};
  EXPECT_EQ(round.failures, expected);
  // Before the engine started: each run's inputs, pop.dat linked to the one shared copy, the task list.
  for (const sweep::Run& run : r.runs) {
    EXPECT_TRUE(fs::is_regular_file(run.directory / "Orvane" / "baseline.txt")) << run.name;
    EXPECT_TRUE(fs::equivalent(run.directory / "Orvane" / "pop.dat", r.dir / "out" / "inputs" / "pop.dat"));
  }
  EXPECT_EQ(read_file(r.dir / "out" / "inputs" / "pop.dat"), r.population);
  EXPECT_EQ(lines_of(read_file(r.dir / "out" / "tasks.tsv")).size(), 5u);
}

TEST(RunRounds, AnEngineThatStopsOrHandsOverLeavesTheRunsToTheNextCall) {
  for (const auto status : {EngineOutcome::Status::kSubmitted, EngineOutcome::Status::kInterrupted,
                            EngineOutcome::Status::kStillQueued, EngineOutcome::Status::kFailed}) {
    Round r({"a", "b"});
    FakeEngine engine;
    engine.status = status;
    engine.endings = {{"a", Ending::kNothing}, {"b", Ending::kNothing}};
    const RoundOutcome round = run_round(r.runs, r.inputs, {0, 1}, r.files(), engine);
    EXPECT_EQ(round.engine.status, status);
    EXPECT_TRUE(round.failures.empty());
    EXPECT_EQ(select_runs(r.runs, false, engine).todo, (std::vector<std::size_t>{0, 1}));
  }
}

TEST(RunRounds, OnlyTheChosenRunsAreRewrittenAndNothingRunsWhenAFileCannotBeWritten) {
  Round r({"a", "b"});
  FakeEngine engine;
  engine.endings = {{"a", Ending::kComplete}, {"b", Ending::kFails}};
  run_round(r.runs, r.inputs, {0, 1}, r.files(), engine);
  engine.given.clear();
  // A retry of b alone leaves a's reports and exit status as they were, and clears b's old end.
  const RoundOutcome retried = run_round(r.runs, r.inputs, {1}, r.files(), engine);
  EXPECT_EQ(engine.given, (std::vector<std::string>{"b"}));
  EXPECT_EQ(read_file(r.runs[0].directory / kExitStatusFile), "0\n");
  EXPECT_EQ(retried.failures.size(), 1u);

  // A run directory that cannot be made: refused before the engine is asked.
  fs::remove_all(r.runs[1].directory);
  write_file(r.runs[1].directory, "a file where the run's directory goes");
  engine.given.clear();
  EXPECT_THROW(run_round(r.runs, r.inputs, {0, 1}, r.files(), engine), PlanError);
  EXPECT_TRUE(engine.given.empty());
}

}  // namespace
}  // namespace orvane::sweep::testing
