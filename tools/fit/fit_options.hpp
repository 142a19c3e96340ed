#pragma once
// orvane_fit's command line, and the fit it describes read from the files it names.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "abc_smc.hpp"
#include "cli/command_line.hpp"
#include "engine_options.hpp"
#include "fit_runs.hpp"

namespace orvane::fit {

struct FitOptions : sweep::EngineOptions {
  fs::path base, target, out;
  std::vector<std::string> fits;
  std::string program = "bas";
  std::size_t particles = 200;
  std::size_t plan_rows = 0;  ///< rows of posterior-plan.tsv; 0 for one per particle
  int generations = 5;
  std::uint64_t seed = 1;
  double quantile = 0.5;
  double min_acceptance = 0.02;
};

/// The options, the help and the exit statuses, for the parser that every program uses.
cli::Program fit_command_line();

/// The options from the command line as read; throws cli::UsageError.
FitOptions fit_options_from(const cli::Arguments& arguments);

/// Reads the command line (without the program's name) into `o`: the exit status when the program ends
/// here (help or version: 0; a usage error: 2, with one line on standard error), or nothing.
std::optional<int> parse_fit_options(const std::vector<std::string>& args, FitOptions& o);

/// Prints "orvane_fit: PROBLEM" on standard error; returns 1.
int refuse(const std::string& problem);

/// The one program a fit runs, looked for as the sweep looks for it. Throws FitError when it is missing.
sweep::Programs fit_programs(Variant program, const fs::path& programs_dir);

/// Reads the base directory, the target and the --fit options. Throws FitError or sweep::PlanError.
FitSetup read_fit_setup(const FitOptions& o, Variant program);

/// Why the fit cannot write its task lists or job scripts with these paths, or nothing.
std::optional<std::string> path_problem(const FitOptions& o, const fs::path& out, const fs::path& program);

/// The text that identifies a fit: everything that decides its draws and its runs (not -j nor the engine,
/// nor the number of generations, which a later call may raise).
std::string fit_identity(const FitOptions& o, const FitSetup& setup);

/// Takes OUT for this fit (its lock held): refuses a non-empty directory that holds another fit or none;
/// writes fit.identity into an empty one. Throws FitError.
void claim_fit_directory(const fs::path& out, const std::string& identity);

/// The engines of the fit's batches: one local pool of -j programs shared by every batch, or a Slurm
/// engine per batch (its jobs named after the batch's directory).
EngineFactory engines_for(const FitOptions& o, const sweep::Programs& programs);

AbcSettings abc_settings(const FitOptions& o);
Prior prior_of(const FitSetup& setup);

}  // namespace orvane::fit
