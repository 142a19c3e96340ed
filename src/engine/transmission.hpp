#pragma once
// Exposure of one susceptible person in every setting, then the infection draw.

#include <cstdint>

#include "engine/reference_exposure.hpp"
#include "engine/run_context.hpp"

namespace orvane {

/// Works out the community calls of every age class and day kind for a run (at run start).
void plan_community_calls(RunContext& ctx);

/// Persons this far ahead of the exposure pass have their workplace or school list fetched into
/// cache (see prefetch_exposure); twice as far ahead, the list's place in the offsets.
inline constexpr std::int32_t kPrefetchAhead = 16;
/// Towns of this many persons or more are prefetched; the lists of smaller ones stay in cache, where
/// the prefetches only cost time (measured at 100,000 persons).
inline constexpr std::int32_t kPrefetchPopulation = 250'000;

/// Asks for the cache lines that the exposure step of person i + kPrefetchAhead will read first:
/// its workplace or school list, and the place of that list for person i + 2 kPrefetchAhead.
/// Changes nothing; i + 2 kPrefetchAhead may lie beyond the town.
void prefetch_exposure(const RunContext& ctx, std::int32_t i);

/// The exposure and infection step of susceptible person i, as reference_exposure_step takes it.
ExposureOutcome exposure_step(RunContext& ctx, RandomSource& rng, std::int32_t i);

}  // namespace orvane
