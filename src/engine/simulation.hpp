#pragma once
// One simulation run of 84 days.

#include "engine/run_context.hpp"
#include "engine/run_observer.hpp"

namespace orvane {

/// The two exposure steps: the fast one (transmission.hpp) and the one that states the model's rules
/// plainly (reference_exposure.hpp). They give the same reports; the programs run the one chosen
/// when they are built (ORVANE_EXPOSURE), the tests compare them.
enum class ExposureStep { kFast, kReference };

/// The step the programs were built with.
ExposureStep built_exposure_step();

/// Resets the run state, draws the run's weekday offset and household compliance, starts the
/// initial infectives, then runs the days, calling the observer at its points.
void run_simulation(RunContext& ctx, RandomSource& rng, RunObserver& observer,
                    ExposureStep step = built_exposure_step());

/// The run start alone (exposed for tests).
void start_run(RunContext& ctx, RandomSource& rng);

/// One day: progression pass, transmission pass, reports and school closure (exposed for tests).
void run_day(RunContext& ctx, RandomSource& rng, RunObserver& observer,
             ExposureStep step = built_exposure_step());

}  // namespace orvane
