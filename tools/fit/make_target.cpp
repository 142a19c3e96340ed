// orvane_fit_target: observations made by orvane_bas or orvane_itv at known values, for testing a fit.

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "cli/command_line.hpp"
#include "file_io.hpp"
#include "fit_options.hpp"
#include "sweep_output.hpp"
#include "synthetic_target.hpp"

using namespace orvane::fit;
namespace sweep = orvane::sweep;

namespace {

orvane::cli::Program command_line() {
  orvane::cli::Program program;
  program.name = "orvane_fit_target";
  program.synopsis =
      "--base DIR --set NAME=VALUE [--set NAME=VALUE]... --columns C1,C2,... --seed S --work DIR\n"
      "--output FILE [--period day|week] [--program bas|itv] [--programs DIR]";
  program.summary =
      "Runs the program once (one simulation, seed S) with the values set, in the empty or new directory\n"
      "--work, and writes the counts of every day or week as a target table for orvane_fit. NAME is what\n"
      "orvane_fit's --fit takes left of \"=\": a keyword, a 'PATTERN' (a factor on its keywords' values) or\n"
      "reported (each count thinned binomially with that share).\n";
  // Only --set has true in the fourth field, matching its repeatable description; the fifth field
  // is true for exactly the options the synopsis shows without brackets.
  program.options = {
      {"--base", "DIR", "holds pop.dat, baseline.txt and intervention.txt", false, true},
      {"--set", "NAME=VALUE", "a value the observations are made at; repeatable", true, true},
      {"--columns", "C1,C2,...", "the counts of the target (names of daily.tsv's columns)", false, true},
      {"--seed", "S", "the run's seed, 0 to 4294967295", false, true},
      {"--work", "DIR", "an empty or new directory for the run", false, true},
      {"--output", "FILE", "the target table to write", false, true},
      {"--period", "P", "day or week (default week)"},
      {"--program", "P", "bas (default) or itv"},
      {"--programs", "DIR", "where orvane_bas and orvane_itv are"},
  };
  program.statuses = {{0, "the target was written"}, {1, "a refused input or a failed run"}};
  return program;
}

}  // namespace

int main(int argc, char** argv) {
  FitOptions o;
  std::vector<std::pair<std::string, double>> sets;
  std::string columns, period, output, work;
  std::uint32_t seed = 0;
  const auto status = orvane::cli::read_command_line(command_line(), argc, argv, [&](const auto& arguments) {
    o.base = *arguments.value("--base");
    o.programs_dir = arguments.value("--programs").value_or("");
    o.program = arguments.choice("--program", {"bas", "itv"}, "bas");
    period = arguments.choice("--period", {"day", "week"}, "week");
    columns = *arguments.value("--columns");
    output = *arguments.value("--output");
    work = *arguments.value("--work");
    // The range check up to UINT32_MAX keeps the cast from truncating.
    seed = static_cast<std::uint32_t>(arguments.whole_number("--seed", 0, UINT32_MAX, 0));
    for (const std::string& v : arguments.values("--set")) {
      // The last '=' splits, so a name may itself hold '=': "a=b=0.5" gives the name a=b and the
      // value 0.5.
      const std::size_t eq = v.rfind('=');
      char* end = nullptr;
      const double value = eq == std::string::npos ? 0 : std::strtod(v.c_str() + eq + 1, &end);
      // Refused: no '=', an empty name, a value strtod cannot start on ("x=" or "x=abc"), and
      // anything left after the number ("x=1.5y").
      if (eq == std::string::npos || eq == 0 || end == v.c_str() + eq + 1 || *end != '\0')
        throw orvane::cli::UsageError(orvane::cli::bad_value("--set", "NAME=VALUE", v));
      sets.emplace_back(v.substr(0, eq), value);
    }
  });
  if (status) return *status;
  try {
    const orvane::Variant variant =
        o.program == "itv" ? orvane::Variant::kIntervention : orvane::Variant::kBaseline;
    const sweep::Programs programs = fit_programs(variant, o.programs_dir);
    FitSetup setup;
    setup.out = fs::absolute(work).lexically_normal();
    setup.program = variant;
    setup.population = sweep::read_text(o.base / "pop.dat");
    setup.base = sweep::read_base_inputs(sweep::read_text(o.base / "baseline.txt"),
                                         sweep::read_text(o.base / "intervention.txt"));
    std::vector<double> values;
    // Parameters and values are pushed in step, so values[k] belongs to setup.parameters[k], the
    // pairing synthetic_target relies on.
    for (const auto& [name, value] : sets) {
      setup.parameters.push_back(fit_parameter_named(name, "--set " + name));
      values.push_back(value);
    }
    check_distinct(setup.parameters);
    // The columns are checked by building a one-row table for read_target; its zero counts are
    // never used, since synthetic_target replaces the periods and the observations.
    std::string header = period, row = "1";
    // start runs up to columns.size() inclusive, so a trailing empty name is kept. "a,b" gives the
    // tab-separated header week, a, b and the row 1, 0, 0. "a," or an empty list yields an empty
    // name that read_target refuses.
    for (std::size_t start = 0; start <= columns.size();) {
      std::size_t comma = columns.find(',', start);
      if (comma == std::string::npos) comma = columns.size();
      header += "\t" + columns.substr(start, comma - start);
      row += "\t0";
      start = comma + 1;
    }
    setup.target = read_target(header + "\n" + row + "\n", "--columns");
    // The work directory stays locked for the whole run and until the table is written, when lock
    // leaves scope.
    const sweep::OutputLock lock(setup.out);
    sweep::write_text(output, synthetic_target(setup, values, seed, programs));
    return 0;
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
}
