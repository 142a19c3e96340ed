#pragma once
// One simulation run of 84 days.

#include "engine/run_context.hpp"
#include "engine/run_observer.hpp"

namespace orvane {

/// Resets the run state, draws the run's weekday offset and household compliance, starts the
/// initial infectives, then runs the days, calling the observer at its points.
void run_simulation(RunContext& ctx, RunObserver& observer);

/// The run start alone (exposed for tests).
void start_run(RunContext& ctx);

/// One day: progression pass, transmission pass, reports and school closure (exposed for tests).
void run_day(RunContext& ctx, RunObserver& observer);

}  // namespace orvane
