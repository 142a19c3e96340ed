#pragma once
// Standard output while the simulations run: the progress table (a heading, then a line per
// simulation) and a line for every school closed.

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/run_state.hpp"
#include "population/community.hpp"

namespace orvane {

void write_progress_heading(std::FILE* out, const std::string& title);
/// The shares of the population infected, hospitalized and dead in simulation `simulation`.
void write_progress_line(std::FILE* out, std::int32_t simulation, const RunState& run, std::int32_t popsize);
void write_school_closing(std::FILE* out, SchoolLevel level, std::int32_t record, std::int32_t day);

}  // namespace orvane
