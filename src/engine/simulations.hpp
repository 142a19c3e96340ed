#pragma once
// Every simulation of a program, one after another, and the observer's view of them.

#include "engine/run_context.hpp"
#include "engine/run_observer.hpp"

namespace orvane {

/// Runs simulations 1 to params.simulations from the one random stream, calling the observer's
/// hooks in their fixed order (see RunObserver).
void run_simulations(RunContext& ctx, RandomSource& rng, RunObserver& observer);

}  // namespace orvane
