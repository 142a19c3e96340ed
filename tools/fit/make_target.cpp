// orvane_fit_target: observations made by orvane_bas or orvane_itv at known values, for testing a fit.

#include <iostream>

#include "file_io.hpp"
#include "fit_options.hpp"
#include "sweep_output.hpp"
#include "synthetic_target.hpp"

using namespace orvane::fit;
namespace sweep = orvane::sweep;

namespace {

const char* const kUsage =
    "usage: orvane_fit_target --base DIR --set NAME=VALUE [--set NAME=VALUE]... --columns C1,C2,...\n"
    "                         --period day|week --seed S --work DIR --output FILE [--program bas|itv]\n"
    "                         [--programs DIR]\n"
    "\n"
    "Runs the program once (one simulation, seed S) with the values set, in the empty or new directory\n"
    "--work, and writes the counts of every day or week as a target table for orvane_fit. NAME is what\n"
    "orvane_fit's --fit takes left of \"=\": a keyword, a 'PATTERN' (a factor on its keywords' values) or\n"
    "reported (each count thinned binomially with that share).\n";

int usage(const std::string& problem) {
  std::cerr << "orvane_fit_target: " << problem << " (see --help)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  FitOptions o;
  std::vector<std::pair<std::string, double>> sets;
  std::string columns, period = "week", seed_text, output, work;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 == args.size()) return usage(args[i] + " needs a value");
    const std::string& v = args[++i];
    if (args[i - 1] == "--base")
      o.base = v;
    else if (args[i - 1] == "--programs")
      o.programs_dir = v;
    else if (args[i - 1] == "--program")
      o.program = v;
    else if (args[i - 1] == "--columns")
      columns = v;
    else if (args[i - 1] == "--period")
      period = v;
    else if (args[i - 1] == "--seed")
      seed_text = v;
    else if (args[i - 1] == "--output")
      output = v;
    else if (args[i - 1] == "--work")
      work = v;
    else if (args[i - 1] == "--set") {
      const std::size_t eq = v.rfind('=');
      char* end = nullptr;
      const double value = eq == std::string::npos ? 0 : std::strtod(v.c_str() + eq + 1, &end);
      if (eq == std::string::npos || end == v.c_str() + eq + 1 || *end != '\0')
        return usage("--set takes NAME=VALUE");
      sets.emplace_back(v.substr(0, eq), value);
    } else {
      return usage("unknown option " + args[i - 1]);
    }
  }
  if (o.base.empty() || sets.empty() || columns.empty() || seed_text.empty() || output.empty() ||
      work.empty())
    return usage("--base, --set, --columns, --seed, --work and --output are needed");
  if ((period != "day" && period != "week") || (o.program != "bas" && o.program != "itv"))
    return usage("--period takes day or week, --program bas or itv");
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
    for (const auto& [name, value] : sets) {
      setup.parameters.push_back(fit_parameter_named(name, "--set " + name));
      values.push_back(value);
    }
    check_distinct(setup.parameters);
    std::string header = period, row = "1";
    for (std::size_t start = 0; start <= columns.size();) {
      std::size_t comma = columns.find(',', start);
      if (comma == std::string::npos) comma = columns.size();
      header += "\t" + columns.substr(start, comma - start);
      row += "\t0";
      start = comma + 1;
    }
    setup.target = read_target(header + "\n" + row + "\n", "--columns");
    const sweep::OutputLock lock(setup.out);
    const std::uint32_t seed = static_cast<std::uint32_t>(std::stoul(seed_text));
    sweep::write_text(output, synthetic_target(setup, values, seed, programs));
    return 0;
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
}
