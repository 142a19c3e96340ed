/*
 * Describes orvane_town's command line for the shared cli parser and reads the options out of it.
 * command_line builds the whole description, and its help text ends in a long account of how the
 * town is built. options_from turns parsed arguments into Options with range checks. parse_options
 * wraps both and turns a cli::UsageError into a one-line error instead of an exception; with
 * --help or --version it does not read the options at all.
 */
#include "command_line.hpp"

#include <limits>
#include <sstream>

#include "population/school_id.hpp"
#include "town_generator.hpp"

namespace orvane::town {
namespace {

// Declared ahead so command_line can use it while its long definition stays at the end of the
// file.
std::string how_the_town_is_built();

}  // namespace

cli::Program command_line() {
  // Static, so these strings are built once. The defaults come from a default Options, so the help
  // follows any change to them; the person estimate is fixed text and does not.
  static const std::string households_help = "number of households, 1 to " + std::to_string(kMaxHouseholds) +
                                             " (default " + std::to_string(Options{}.households) +
                                             ", about 9,900 persons)";
  static const std::string seed_help =
      "seed of the generator, 0 to 2^64-1 (default " + std::to_string(Options{}.seed) + ")";
  cli::Program program;
  program.name = "orvane_town";
  program.synopsis = "[--households N] [--seed S] [--output FILE]";
  program.summary =
      "Writes a synthetic town as a population file (pop.dat) for orvane_bas and orvane_itv.\n"
      "The same N and S always give the same file, byte for byte.\n";
  program.options = {
      {"--households", "N", households_help},
      {"--seed", "S", seed_help},
      {"--output", "FILE", "file to write (default pop.dat); - writes to standard output"},
  };
  program.details = how_the_town_is_built();
  program.statuses = {{0, "the town was written"},
                      {1, "the output could not be written (nothing is removed; an earlier file stays)"}};
  return program;
}

Options options_from(const cli::Arguments& arguments) {
  Options o;
  // Each default from o is passed in and kept when the option is absent. The value read lies in
  // 1..kMaxHouseholds before it is narrowed to int.
  o.households = static_cast<int>(
      arguments.whole_number("--households", 1, static_cast<std::uint64_t>(kMaxHouseholds), o.households));
  o.seed = arguments.whole_number("--seed", 0, std::numeric_limits<std::uint64_t>::max(), o.seed);
  o.output = arguments.value("--output").value_or(o.output);
  return o;
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  // Both cli::parse and options_from may throw cli::UsageError, and the one catch below serves
  // both.
  try {
    const cli::Arguments arguments = cli::parse(command_line(), args);
    // With --help or --version, options_from and its range checks are skipped, so the options keep
    // their defaults.
    if (!arguments.help && !arguments.version) parsed.options = options_from(arguments);
    parsed.options.help = arguments.help;
    parsed.options.version = arguments.version;
  } catch (const cli::UsageError& e) {
    // Either throw happens before parsed.options is assigned, so on a refusal the options stay at
    // their defaults, with help and version false.
    parsed.error = e.what();
  }
  return parsed;
}

std::string help_text() {
  return cli::help_text(command_line());
}

namespace {

std::string how_the_town_is_built() {
  // Rounds a share to a whole percent, half up: 0.125 gives 12.5 + 0.5 = 13.
  const auto percent = [](double share) { return static_cast<int>(share * 100 + 0.5); };
  std::ostringstream s;
  // Only the streamed figures follow the generator's constants: the school id ranges, kSchoolShare
  // and kHouseholdsPerResident. Every other number is typed into this text, such as the employment
  // shares also coded in employment_share or the age bounds in age_step_for_age. Those must be
  // changed here by hand whenever the generator changes.
  s << "How the town is built:\n"
       "  Households. Each has 1 to 7 members at home, with the shares 29.0, 35.0, 15.0, 12.5,\n"
       "    5.5, 2.0 and 1.0 percent (7 stands for 7 or more), rounded from recent US census\n"
       "    household-size tables; about 2.4 persons per household. One-person households are\n"
       "    older adults (65+) in 42% of cases; two-person households are older couples (34%),\n"
       "    a single parent with a child (9%), a parent with a grown child (11%) or a\n"
       "    working-age couple. Of the larger households 10% are young adults sharing; the\n"
       "    others are families of one parent (22%) or two, sometimes a grandparent (12%) or a\n"
       "    grown child of 18-24 (30%), and children of 0-17. A parent is 20 to 38 years older\n"
       "    than the eldest child, so every child lives with an adult old enough to be its\n"
       "    parent. Older adults are 65-74 (56%), 75-84 (31%) or 85-99 (13%). The town ends up\n"
       "    with about 26% of its persons under 18 and 16% aged 65 or over.\n"
       "  Ages. Each person has an age in years; both age columns derive from it.\n"
       "    Age class (column 3): 1 = 0-4, 2 = 5-10, 3 = 11-13, 4 = 14-17, 5 = 18-64, 6 = 65+.\n"
       "    Age group (column 4): 1 = 0-4, 2 = 5-13, 3 = 14-17, 4 = 18-24, 5 = 25-34, 6 = 35-49,\n"
       "    7 = 50-64, 8 = 65-74, 9 = 75+.\n"
       "  Places. Their numbers follow from the household count N, as the simulator derives them:\n"
       "    workplaces 2N/25, daycares N/250 (8 when that exceeds 10), elementary and middle\n"
       "    schools N/500 each, high schools N/1000 (at least 1).\n"
       "  Daycares and schools (column 5). Children go to the place of their level whose\n"
       "    catchment area holds their household (households are numbered along the town, so\n"
       "    siblings share a school): daycare ids from 1 (at most "
    << max_school_records(SchoolLevel::kDaycare) << "), elementary from "
    << encode_school(SchoolLevel::kElementary, 1) << " (at most "
    << max_school_records(SchoolLevel::kElementary)
    << "),\n"
       "    middle from "
    << encode_school(SchoolLevel::kMiddle, 1) << " (at most " << max_school_records(SchoolLevel::kMiddle)
    << "), high from " << encode_school(SchoolLevel::kHigh, 1) << " (at most "
    << max_school_records(SchoolLevel::kHigh)
    << "); beyond those counts the\n"
       "    children share the places that exist. Daycare attendance rises with age from 20% (under\n"
       "    1) to 60% (age 4), roughly as early-childhood care participation does in the US; "
    << percent(kSchoolShare)
    << "%\n"
       "    of the 5- to 17-year-olds attend school, the others are schooled at home. A level with\n"
       "    no place (fewer than 250 households: no daycare; fewer than 500: no elementary or\n"
       "    middle school) leaves its children at school id 0.\n"
       "  Workplaces (column 6). Employed: 62% at 18-24, 80% at 25-54, 64% at 55-64, 20% at\n"
       "    65-74, nobody younger or older (rounded US employment-population ratios). Each\n"
       "    workplace gets a size weight (55% small, 30% medium, 12% large, 3% very large\n"
       "    employers, weights 1:3:8:25) and workers are drawn to workplaces in proportion to\n"
       "    it.\n"
       "  Nursing home (columns 8 and 9). One resident per "
    << kHouseholdsPerResident
    << " households (about 0.4% of the\n"
       "    persons), aged 75-99, listed with the household of the family that visits them\n"
       "    (preferably one whose eldest member is 45-75) but not counted in its size at home.\n"
       "    Column 8 is 1 for a visited resident and 2 for the "
    << percent(kUnvisitedResidentShare)
    << "% whose family does not visit\n"
       "    in person. Staff: about 0.8 per resident, working-age adults (20-64) living at\n"
       "    home, column 9 = 1, with no other workplace.\n"
       "  Column 7 is unused and always 0.\n";
  return s.str();
}

}  // namespace

}  // namespace orvane::town
