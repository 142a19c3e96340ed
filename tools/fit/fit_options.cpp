/*
 * Defines orvane_fit's command line and turns what it reads into a fit: parsed, range-checked
 * options name the one program to run, the base files, parameters and target read into a FitSetup,
 * and the engines that run each batch. fit_identity writes the options and input fingerprints that
 * decide the fit's draws, and claim_fit_directory compares that text with the stamp in OUT, so
 * that running the command again resumes only a fit of the same inputs. abc_settings and prior_of
 * hand the algorithm its settings and the box its particles move in, one coordinate per --fit
 * option, in order.
 */
#include "fit_options.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "cli/command_line.hpp"
#include "file_io.hpp"
#include "find_program.hpp"
#include "script_text.hpp"
#include "slurm_engine.hpp"
#include "sweep_output.hpp"

namespace orvane::fit {
namespace {

/// A target is a table of at most 84 days: anything larger is not one.
constexpr std::size_t kTargetLimit = std::size_t{1} << 20;

}  // namespace

// Status 1 is the one the help lists for a refused input.
int refuse(const std::string& problem) {
  std::cerr << "orvane_fit: " << problem << '\n';
  return 1;
}

cli::Program fit_command_line() {
  cli::Program program;
  program.name = "orvane_fit";
  program.synopsis =
      "--base DIR --target FILE --fit SPEC [--fit SPEC]... --out DIR [--program bas|itv]\n"
      "[--particles N] [--generations G] [--seed S] [--quantile Q] [--min-acceptance A] [--plan-rows K]\n"
      "[-j N] [--engine local|slurm] [--emit-only] [--runs-per-task N]\n"
      "[--sbatch-option OPTION]... [--task-setup FILE] [--retry-failed] [--no-charts] [--programs DIR]";
  program.summary =
      "Fits keywords of orvane_bas or orvane_itv to observed counts by approximate Bayesian computation\n"
      "with sequential Monte Carlo: generations of N particles under falling tolerances, each proposal one\n"
      "simulation with a seed of its own. Writes OUT/results/: estimates.tsv, posterior.tsv,\n"
      "generations.tsv, posterior-plan.tsv (a plan for orvane_sweep --plan), fitted/baseline.txt,\n"
      "fitted/intervention.txt and charts.\n";
  // The fourth flag is set on the options the help calls repeatable (--fit, --sbatch-option); the
  // fifth is set on --base, --target, --fit and --out, the options the synopsis shows without
  // brackets, and fit_options_from dereferences the first, second and fourth of these without a
  // check.
  program.options = {
      {"--base", "DIR", "holds pop.dat, baseline.txt and intervention.txt, as for orvane_sweep", false, true},
      {"--target", "FILE",
       "tab-separated observations: a header \"day\" or \"week\" (week w is days 7w-6\n"
       "to 7w), then count names of daily.tsv (infections, hospitalizations, deaths,\n"
       "infections_ag1 ... deaths_ag9); one row per observed period",
       false, true},
      {"--fit", "SPEC",
       "what to fit, repeatable: KEYWORD=LO:HI (uniform prior on the keyword's value,\n"
       "whole numbers for a whole-number keyword), KEYWORD=log:LO:HI (log-uniform),\n"
       "'PATTERN'=LO:HI (one factor on every value of every keyword the pattern\n"
       "matches, such as 'trans-prob-*'=0.5:2), reported=LO:HI (the share of the\n"
       "simulated counts that is observed)",
       true, true},
      {"--out", "DIR", "the fit's directory; run the same command again to resume", false, true},
      {"--program", "P", "bas (default) or itv: the program whose runs are fitted"},
      {"--particles", "N", "particles in each generation, 2 to 100000 (default 200)"},
      {"--generations", "G", "generations at most, 1 to 100 (default 5)"},
      {"--seed", "S", "the seed of every draw of the fit (default 1)"},
      {"--quantile", "Q",
       "a generation's tolerance is this quantile of the last one's distances\n(default 0.5)"},
      {"--min-acceptance", "A",
       "the fit ends when a generation needs more than N / A proposals (default 0.02)"},
      {"--plan-rows", "K", "rows of posterior-plan.tsv, drawn from the posterior (default: N)"},
      {"-j", "N", "runs at a time (default: the number of cores; with Slurm: tasks at a time)"},
      {"--engine", "E", "local (default) or slurm, as for orvane_sweep"},
      {"--emit-only", "",
       "with slurm: write the job script of the next batch and stop; submit it, then\n"
       "run the same command again"},
      {"--runs-per-task", "N", "with slurm: N runs one after another in each array task (default 1)"},
      {"--sbatch-option", "O", "with slurm: an sbatch option for every job; repeatable", true},
      {"--task-setup", "FILE", "with slurm: a shell file sourced at the top of each task"},
      {"--retry-failed", "", "run failed runs again (otherwise the fit stops and lists them)"},
      {"--no-charts", "", "write the chart scripts, do not run gnuplot"},
      {"--programs", "DIR",
       "where orvane_bas and orvane_itv are (default: beside orvane_fit, the build\ntree, then PATH)"},
  };
  program.details =
      "The same command, seed and inputs give the same results byte for byte whatever -j and the engine.\n";
  program.statuses = {
      {0, "done (or, with --emit-only, a job script written)"},
      {1, "a refused input, a failed run or engine"},
      {75, "the fit's Slurm job is still queued or running"},
      {130, "interrupted (finished runs are kept)"},
  };
  return program;
}

FitOptions fit_options_from(const cli::Arguments& arguments) {
  FitOptions o;
  o.base = *arguments.value("--base");
  o.target = *arguments.value("--target");
  o.out = *arguments.value("--out");
  o.fits = arguments.values("--fit");
  o.program = arguments.choice("--program", {"bas", "itv"}, o.program);
  o.particles = arguments.whole_number("--particles", 2, 100000, o.particles);
  // The default 0 stands for one plan row per particle and is resolved only when the results are
  // written.
  o.plan_rows = arguments.whole_number("--plan-rows", 1, 100000, 0);
  o.generations = static_cast<int>(arguments.whole_number("--generations", 1, 100, 5));
  // Any 64-bit value is accepted as a seed, 0 included.
  o.seed = arguments.whole_number("--seed", 0, UINT64_MAX, o.seed);
  // Shares strictly between 0 and 1: the closed range's ends are refused below.
  o.quantile = arguments.number("--quantile", 0, 1, o.quantile);
  o.min_acceptance = arguments.number("--min-acceptance", 0, 1, o.min_acceptance);
  // The defaults 0.5 and 0.02 lie inside the range, so only a value given on the command line can
  // be refused here, and the message quotes it as typed.
  for (const auto& [name, value] :
       {std::pair<const char*, double>{"--quantile", o.quantile}, {"--min-acceptance", o.min_acceptance}}) {
    if (value <= 0 || value >= 1)
      throw cli::UsageError(cli::bad_value(name, "a share between 0 and 1 (both excluded)",
                                           arguments.value(name).value_or("")));
  }
  // Fills the engine options that the fit shares with orvane_sweep in the same object.
  sweep::read_engine_options(arguments, o);
  return o;
}

std::optional<int> parse_fit_options(const std::vector<std::string>& args, FitOptions& o) {
  std::vector<std::string> words = {"orvane_fit"};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers point into `words`, which lives until the parser returns; the trailing null
  // matches the argv that main receives.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // `o` is assigned inside the callback, so it changes only if the parser calls back with the
  // arguments it read.
  return cli::read_command_line(fit_command_line(), static_cast<int>(words.size()), argv.data(),
                                [&](const cli::Arguments& arguments) { o = fit_options_from(arguments); });
}

sweep::Programs fit_programs(Variant program, const fs::path& programs_dir) {
  sweep::Programs programs;
  programs.variants = {program};
  // Found by the sweep's own search; only the fitted variant's field of Programs is set, the other
  // program's path staying empty.
  const auto found = sweep::find_program(sweep::program_name(program), programs_dir);
  if (!found)
    throw FitError(std::string(sweep::program_name(program)) +
                   " not found (give its directory with --programs)");
  (program == Variant::kIntervention ? programs.itv : programs.bas) = *found;
  return programs;
}

FitSetup read_fit_setup(const FitOptions& o, Variant program) {
  FitSetup setup;
  // Made absolute and normalised so that it no longer depends on the working directory.
  setup.out = fs::absolute(o.out).lexically_normal();
  setup.program = program;
  // All three base files are required whichever program is fitted, because read_base_inputs takes
  // both keyword files.
  for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"}) {
    if (!fs::is_regular_file(o.base / name))
      throw FitError((o.base / name).string() +
                     ": missing or not a regular file (--base names the directory of the three input files)");
  }
  setup.population = sweep::read_text(o.base / "pop.dat");
  setup.base = sweep::read_base_inputs(sweep::read_text(o.base / "baseline.txt"),
                                       sweep::read_text(o.base / "intervention.txt"));
  // Warnings from reading the base files are printed with the base directory in front and do not
  // stop the fit.
  for (const std::string& w : setup.base.warnings)
    std::cerr << "orvane_fit: warning: " << (o.base / w).string() << '\n';
  for (const std::string& spec : o.fits) setup.parameters.push_back(parse_fit_spec(spec));
  // Runs after every spec is parsed, so it sees all the parameters together.
  check_distinct(setup.parameters);
  // The target is read with kTargetLimit as its limit.
  setup.target = read_target(sweep::read_text(o.target, kTargetLimit), o.target.string());
  return setup;
}

std::optional<std::string> path_problem(const FitOptions& o, const fs::path& out, const fs::path& program) {
  return sweep::script_path_problem(out, {program}, o.engine == "slurm", o.task_setup);
}

std::string fit_identity(const FitOptions& o, const FitSetup& setup) {
  std::string text = "orvane_fit\nprogram\t" + o.program + "\nparticles\t" + std::to_string(o.particles) +
                     "\nseed\t" + std::to_string(o.seed) + "\nquantile\t" + number_text(o.quantile) +
                     "\nmin-acceptance\t" + number_text(o.min_acceptance) + "\n";
  // Each --fit text goes through comment_text so that a control character cannot split its line;
  // the options' order is part of the identity, so the same options in another order make a
  // different one.
  for (const std::string& f : o.fits) text += "fit\t" + tools::comment_text(f) + "\n";
  // Inputs enter by a fingerprint of their content, so moving the base directory keeps the
  // identity while editing a file changes it; the target is read from disk again here.
  text += "pop.dat\t" + sweep::content_fingerprint(setup.population) + "\n";
  text += "baseline.txt\t" + sweep::content_fingerprint(setup.base.baseline_text) + "\n";
  text += "intervention.txt\t" + sweep::content_fingerprint(setup.base.intervention_text) + "\n";
  text += "target\t" + sweep::content_fingerprint(sweep::read_text(o.target, kTargetLimit)) + "\n";
  return text;
}

void claim_fit_directory(const fs::path& out, const std::string& identity) {
  const fs::path stamp = out / "fit.identity";
  std::error_code ec;
  // A non-empty directory must hold fit.identity with exactly this text; an error from is_empty
  // counts as not empty, and then the stamp decides.
  if (!fs::is_empty(out, ec)) {
    if (!fs::is_regular_file(stamp, ec))
      throw FitError(out.string() + ": not empty and holds no fit; choose an empty or new directory");
    if (sweep::read_text(stamp) != identity)
      throw FitError(out.string() + ": holds a fit of other options, base files or target (" +
                     stamp.string() + "); choose another directory");
    return;
  }
  // Only an empty directory gets the stamp, and a later call with the same identity then passes
  // the check above.
  sweep::write_text(stamp, identity);
}

EngineFactory engines_for(const FitOptions& o, const sweep::Programs& programs) {
  if (o.engine == "local") {
    // hardware_concurrency may report 0, so at least one run at a time.
    const int jobs =
        o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    auto pool = std::make_shared<sweep::LocalEngine>(programs, jobs);
    // Every batch gets a wrapper around the one pool, so all batches share its -j slots; the
    // directory and runs passed in are not used.
    return [pool](const fs::path&, const std::vector<sweep::Run>&) -> std::unique_ptr<sweep::Engine> {
      return std::make_unique<SharedEngine>(pool);
    };
  }
  sweep::SlurmSettings settings;
  settings.max_parallel = o.jobs;
  settings.runs_per_task = o.runs_per_task;
  settings.sbatch_options = o.sbatch_options;
  // Made absolute against the directory that is current when the options are read.
  if (!o.task_setup.empty()) settings.setup_file = fs::absolute(o.task_setup);
  settings.emit_only = o.emit_only;
  // The mutable lambda owns its copy of the settings; each call points `out` at that batch's
  // directory before building a Slurm engine for its runs.
  return [settings](const fs::path& directory,
                    const std::vector<sweep::Run>& runs) mutable -> std::unique_ptr<sweep::Engine> {
    settings.out = directory;
    return std::make_unique<sweep::SlurmEngine>(settings, runs);
  };
}

AbcSettings abc_settings(const FitOptions& o) {
  AbcSettings s;
  s.particles = o.particles;
  s.generations = o.generations;
  s.seed = o.seed;
  s.quantile = o.quantile;
  s.min_acceptance = o.min_acceptance;
  return s;
}

// One coordinate per parameter in the order of the --fit options, which is also the order of theta
// in every particle; low() and high() are in particle coordinates.
Prior prior_of(const FitSetup& setup) {
  Prior prior;
  for (const FitParameter& p : setup.parameters) {
    prior.low.push_back(p.low());
    prior.high.push_back(p.high());
  }
  return prior;
}

}  // namespace orvane::fit
