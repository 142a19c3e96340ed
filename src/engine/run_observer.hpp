#pragma once
// What the simulations tell their reports, at fixed points; the engine formats nothing. The order
// is fixed by run_simulations: all_started, then for every simulation run_started, day_finished
// for each of its days (school_closed among them), run_finished; then all_finished once.
// Every hook does nothing unless overridden.

#include <cstdint>

#include "engine/run_state.hpp"

namespace orvane {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  /// Once, before the first simulation.
  virtual void all_started() {}
  /// Before simulation `simulation` (1 to the number of simulations) starts.
  virtual void run_started(std::int32_t /*simulation*/) {}
  /// After the day's transmission pass and school closing test, before any school closes.
  virtual void day_finished(const RunState& /*run*/) {}
  /// A school (record index within its level) closed at the end of `day`.
  virtual void school_closed(SchoolLevel /*level*/, std::int32_t /*record*/, std::int32_t /*day*/) {}
  /// After the last day of the run.
  virtual void run_finished(const RunState& /*run*/) {}
  /// Once, after the last simulation, with the run state it left.
  virtual void all_finished(const RunState& /*run*/) {}
};

}  // namespace orvane
