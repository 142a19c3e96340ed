#pragma once
// Community-wide school closure: once the share infected reaches the threshold, every daycare and
// school closes for close-schools-length days, announced through the run observer.

#include "engine/run_context.hpp"
#include "engine/run_observer.hpp"

namespace orvane {

/// Sets school_closing_flag: run_infections / popsize >= illness-incidence-to-close-schools.
void test_school_closing(RunContext& ctx);

/// Closes every school (flag set) or counts the closed ones down.
void apply_school_closing(RunContext& ctx, RunObserver& observer);

}  // namespace orvane
