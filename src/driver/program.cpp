#include "driver/program.hpp"

#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include "config/input_error.hpp"
#include "config/keyword_reader.hpp"
#include "config/text_stream.hpp"
#include "engine/draw_thresholds.hpp"
#include "engine/simulations.hpp"
#include "population/community.hpp"
#include "reports/reports.hpp"

namespace orvane {
namespace {

std::string path_in(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

/// The whole file, or InputError naming it.
std::string read_input_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw InputError(path + ": cannot read the input file: it does not exist");
  if (S_ISDIR(st.st_mode)) throw InputError(path + ": cannot read the input file: it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path + ": cannot read the input file: permission denied or unreadable");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw InputError(path + ": reading the input file failed");
  return bytes.str();
}

/// Everything the simulations need, read and checked before any report file is touched.
struct Input {
  Parameters params;
  Community community;
  RandomSource rng;
};

Input read_input(const ProgramSetup& setup) {
  const std::string baseline_path = path_in(setup.input_dir, "baseline.txt");
  const std::string override_path = path_in(setup.input_dir, "intervention.txt");
  const std::string population_path = path_in(setup.input_dir, "pop.dat");
  const std::string baseline_text = read_input_file(baseline_path);
  std::optional<std::string> override_text;
  if (setup.variant == Variant::kIntervention) override_text = read_input_file(override_path);
  const std::string population_text = read_input_file(population_path);

  Input input;
  read_keyword_file(text_mode(baseline_text), baseline_keyword_table(), input.params);
  if (override_text) read_keyword_file(text_mode(*override_text), override_keyword_table(), input.params);
  if (input.params.simulations < 1)
    throw InputError(baseline_path + ": \"simulations\" is " + std::to_string(input.params.simulations) +
                     "; at least 1 simulation is needed");
  adjust_parameters(input.params);
  input.rng.seed(static_cast<std::uint32_t>(input.params.seed));
  input.community = build_population(population_text, input.params, input.rng, population_path);
  if (input.params.initial_infectives > input.community.popsize)
    throw InputError(baseline_path + ": \"initial-infectives\" is " + std::to_string(input.params.initial_infectives) +
                     " but " + population_path + " holds only " + std::to_string(input.community.popsize) +
                     " persons");
  choose_initial_infectives(input.community, input.params.initial_infectives, input.rng);
  return input;
}

const char* program_name(Variant variant) {
  return variant == Variant::kIntervention ? "orvane_itv" : "orvane_bas";
}

}  // namespace

int run_program(const ProgramSetup& setup) {
  try {
    Input input = read_input(setup);
    ReportFiles files;
    if (const std::string problem = files.open(setup.output_dir, setup.variant); !problem.empty())
      throw InputError(problem);

    const Parameters& params = input.params;
    const Community& community = input.community;
    const DrawThresholds draws(params);
    RunState run(community);
    Reports reports(community, params, setup.variant, files, setup.out);
    RunContext ctx{community, params, draws, input.rng, run};

    run_simulations(ctx, reports);
    std::fputs(setup.variant == Variant::kIntervention ? "\n\n  !!! The End of Intervention Simulation !!!\n\n"
                                                       : "\n\n  !!! The End of Baseline Simulation !!!\n\n",
               setup.out);
    std::fflush(setup.out);
    if (!files.failure().empty()) throw InputError(files.failure());
    return 0;
  } catch (const InputError& e) {
    std::fprintf(setup.err, "%s: %s\n", program_name(setup.variant), e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(setup.err, "%s: not enough memory for this community and number of simulations\n",
                 program_name(setup.variant));
    return 1;
  }
}

}  // namespace orvane
