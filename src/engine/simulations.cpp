/*
 * Runs every simulation back to back on one generator, each continuing the stream the last left;
 * with none, only all_started and all_finished fire.
 */
#include "engine/simulations.hpp"

#include "engine/simulation.hpp"

namespace orvane {

void run_simulations(RunContext& ctx, RandomSource& rng, RunObserver& observer) {
  observer.all_started();
  for (std::int32_t simulation = 1; simulation <= ctx.params.simulations; ++simulation) {
    observer.run_started(simulation);
    run_simulation(ctx, rng, observer);
  }
  observer.all_finished(ctx.run());
}

}  // namespace orvane
