/*
 * Prints to standard output during the simulations: a title and a column heading once, then one
 * line per simulation with its infected, hospitalized and dead counts as shares of the population,
 * and one line for each school closed.
 */
#include "reports/progress_output.hpp"

namespace orvane {

void write_progress_heading(std::FILE* out, const std::string& title) {
  std::fprintf(out, "%s\n", title.c_str());
  std::fprintf(out, "SIM\tILL\t\tHOSPITALIZED\tDEAD\t\t\t\n");
}

void write_progress_line(std::FILE* out, std::int32_t simulation, const RunState& run, std::int32_t popsize) {
  const double persons = popsize;
  // Each count is divided by the population size as a double, so 250 infections among 10000
  // persons prints 0.025000.
  std::fprintf(out, "%i\t%6.6f\t%6.6f\t%6.6f\n", simulation, run.run_infections / persons,
               run.run_hospitalizations / persons, run.run_deaths / persons);
}

void write_school_closing(std::FILE* out, SchoolLevel level, std::int32_t record, std::int32_t day) {
  // The high-school text is the default, so both kHigh and kNone print "Closing high school", and
  // only the three other levels replace it.
  const char* format = "Closing high school %i on day %i\n";
  switch (level) {
    case SchoolLevel::kDaycare:
      format = "Closing daycare %i on day %i\n";
      break;
    case SchoolLevel::kElementary:
      format = "Closing elem school %i on day %i\n";
      break;
    case SchoolLevel::kMiddle:
      format = "Closing middle school %i on day %i\n";
      break;
    case SchoolLevel::kHigh:
    case SchoolLevel::kNone:
      break;
  }
  std::fprintf(out, format, record, day);
}

}  // namespace orvane
