#include "fit_options.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "file_io.hpp"
#include "find_program.hpp"
#include "script_text.hpp"
#include "slurm_engine.hpp"
#include "sweep_output.hpp"

namespace orvane::fit {
namespace {

constexpr int kUsage = 2;
/// A target is a table of at most 84 days: anything larger is not one.
constexpr std::size_t kTargetLimit = std::size_t{1} << 20;

int usage_error(const std::string& problem) {
  std::cerr << "orvane_fit: " << problem << " (see orvane_fit --help)\n";
  return kUsage;
}

bool whole_number(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v > limit) return false;
  value = v;
  return true;
}

bool share(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && value > 0 && value < 1;
}

std::string fingerprint(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[40];
  std::snprintf(text, sizeof text, "%zu bytes, fnv1a %016llx", bytes.size(),
                static_cast<unsigned long long>(h));
  return text;
}

}  // namespace

const char* const kFitUsage =
    "usage: orvane_fit --base DIR --target FILE --fit SPEC [--fit SPEC]... --out DIR [--program bas|itv]\n"
    "                  [--particles N] [--generations G] [--seed S] [--quantile Q] [--min-acceptance A]\n"
    "                  [--plan-rows K]\n"
    "                  [-j N] [--engine local|slurm] [--emit-only] [--runs-per-task N]\n"
    "                  [--sbatch-option OPTION]... [--task-setup FILE] [--retry-failed] [--no-charts]\n"
    "                  [--programs DIR]\n"
    "\n"
    "Fits keywords of orvane_bas or orvane_itv to observed counts by approximate Bayesian computation\n"
    "with sequential Monte Carlo: generations of N particles under falling tolerances, each proposal one\n"
    "simulation with a seed of its own. Writes OUT/results/: estimates.tsv, posterior.tsv,\n"
    "generations.tsv, posterior-plan.tsv (a plan for orvane_sweep --plan), fitted/baseline.txt,\n"
    "fitted/intervention.txt and charts.\n"
    "\n"
    "  --base DIR          holds pop.dat, baseline.txt and intervention.txt, as for orvane_sweep\n"
    "  --target FILE       tab-separated observations: a header \"day\" or \"week\" (week w is days 7w-6\n"
    "                      to 7w), then count names of daily.tsv (infections, hospitalizations, deaths,\n"
    "                      infections_ag1 ... deaths_ag9); one row per observed period\n"
    "  --fit SPEC          what to fit, repeatable: KEYWORD=LO:HI (uniform prior on the keyword's value,\n"
    "                      whole numbers for a whole-number keyword), KEYWORD=log:LO:HI (log-uniform),\n"
    "                      'PATTERN'=LO:HI (one factor on every value of every keyword the pattern\n"
    "                      matches, such as 'trans-prob-*'=0.5:2), reported=LO:HI (the share of the\n"
    "                      simulated counts that is observed)\n"
    "  --out DIR           the fit's directory; run the same command again to resume\n"
    "  --program P         bas (default) or itv: the program whose runs are fitted\n"
    "  --particles N       particles in each generation (default 200)\n"
    "  --generations G     generations at most (default 5)\n"
    "  --seed S            the seed of every draw of the fit (default 1)\n"
    "  --quantile Q        a generation's tolerance is this quantile of the last one's distances\n"
    "                      (default 0.5)\n"
    "  --min-acceptance A  the fit ends when a generation needs more than N / A proposals (default 0.02)\n"
    "  --plan-rows K       rows of posterior-plan.tsv, drawn from the posterior (default: N)\n"
    "  -j N                runs at a time (default: the number of cores; with Slurm: tasks at a time)\n"
    "  --engine E          local (default) or slurm, as for orvane_sweep\n"
    "  --emit-only         with slurm: write the job script of the next batch and stop; submit it, then\n"
    "                      run the same command again\n"
    "  --runs-per-task N, --sbatch-option O, --task-setup FILE   with slurm, as for orvane_sweep\n"
    "  --retry-failed      run failed runs again (otherwise the fit stops and lists them)\n"
    "  --no-charts         write the chart scripts, do not run gnuplot\n"
    "  --programs DIR      where orvane_bas and orvane_itv are\n"
    "\n"
    "The same command, seed and inputs give the same results byte for byte whatever -j and the engine.\n"
    "Exit status: 0 done (or, with --emit-only, a job script written); 1 a refused input, a failed run\n"
    "or engine; 2 wrong command line; 75 the fit's Slurm job is still queued or running; 130\n"
    "interrupted (finished runs are kept).\n";

int refuse(const std::string& problem) {
  std::cerr << "orvane_fit: " << problem << '\n';
  return 1;
}

std::optional<int> parse_fit_options(const std::vector<std::string>& args, FitOptions& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> attached;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      attached = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    } else if (arg.rfind("-j", 0) == 0 && arg.size() > 2) {
      attached = arg.substr(2);
      arg = "-j";
    }
    if (arg == "-h" || arg == "--help") {
      std::cout << kFitUsage;
      return 0;
    }
    if (arg == "--emit-only" || arg == "--retry-failed" || arg == "--no-charts") {
      if (attached) return usage_error(arg + " takes no value");
      o.emit_only = o.emit_only || arg == "--emit-only";
      o.retry_failed = o.retry_failed || arg == "--retry-failed";
      o.charts = o.charts && arg != "--no-charts";
      continue;
    }
    static const char* const kValued[] = {"--base",        "--target",         "--fit",
                                          "--out",         "--program",        "--particles",
                                          "--generations", "--seed",           "--plan-rows",
                                          "--quantile",    "--min-acceptance", "-j",
                                          "--engine",      "--runs-per-task",  "--sbatch-option",
                                          "--task-setup",  "--programs"};
    if (std::find(std::begin(kValued), std::end(kValued), arg) == std::end(kValued))
      return usage_error("unknown option " + tools::comment_text(arg));
    if (!attached && i + 1 == args.size()) return usage_error(arg + " needs a value");
    const std::string value = attached ? *attached : args[++i];
    std::uint64_t n = 0;
    if (arg == "--base") o.base = value;
    if (arg == "--target") o.target = value;
    if (arg == "--out") o.out = value;
    if (arg == "--fit") o.fits.push_back(value);
    if (arg == "--programs") o.programs_dir = value;
    if (arg == "--task-setup") o.task_setup = value;
    if (arg == "--sbatch-option") o.sbatch_options.push_back(value);
    if (arg == "--program") {
      if (value != "bas" && value != "itv") return usage_error("--program takes bas or itv");
      o.program = value;
    }
    if (arg == "--engine") {
      if (value != "local" && value != "slurm") return usage_error("--engine takes local or slurm");
      o.engine = value;
    }
    if (arg == "--particles") {
      if (!whole_number(value, 100000, n) || n < 2)
        return usage_error("--particles takes a whole number from 2 to 100000");
      o.particles = n;
    }
    if (arg == "--plan-rows") {
      if (!whole_number(value, 100000, n) || n < 1)
        return usage_error("--plan-rows takes a whole number from 1 to 100000");
      o.plan_rows = n;
    }
    if (arg == "--generations") {
      if (!whole_number(value, 100, n) || n < 1)
        return usage_error("--generations takes a whole number from 1 to 100");
      o.generations = static_cast<int>(n);
    }
    if (arg == "--seed") {
      if (!whole_number(value, UINT64_MAX, n)) return usage_error("--seed takes a whole number of 0 or more");
      o.seed = n;
    }
    if (arg == "-j" || arg == "--runs-per-task") {
      if (!whole_number(value, 100000, n) || n < 1) return usage_error(arg + " takes a whole number above 0");
      (arg == "-j" ? o.jobs : o.runs_per_task) = static_cast<int>(n);
    }
    if (arg == "--quantile" && !share(value, o.quantile))
      return usage_error("--quantile takes a share between 0 and 1");
    if (arg == "--min-acceptance" && !share(value, o.min_acceptance))
      return usage_error("--min-acceptance takes a share between 0 and 1");
  }
  if (o.base.empty()) return usage_error("--base DIR is missing");
  if (o.target.empty()) return usage_error("--target FILE is missing");
  if (o.out.empty()) return usage_error("--out DIR is missing");
  if (o.fits.empty()) return usage_error("give at least one --fit SPEC");
  const bool slurm_only =
      o.emit_only || o.runs_per_task != 1 || !o.sbatch_options.empty() || !o.task_setup.empty();
  if (slurm_only && o.engine != "slurm")
    return usage_error(
        "--emit-only, --runs-per-task, --sbatch-option and --task-setup go with --engine slurm");
  for (const std::string& option : o.sbatch_options) {
    if (const auto problem = sweep::unusable_sbatch_option(option))
      return usage_error("--sbatch-option \"" + tools::comment_text(option) + "\" " + *problem);
  }
  return std::nullopt;
}

sweep::Programs fit_programs(Variant program, const fs::path& programs_dir) {
  sweep::Programs programs;
  programs.variants = {program};
  const auto found = sweep::find_program(sweep::program_name(program), programs_dir);
  if (!found)
    throw FitError(std::string(sweep::program_name(program)) +
                   " not found (give its directory with --programs)");
  (program == Variant::kIntervention ? programs.itv : programs.bas) = *found;
  return programs;
}

FitSetup read_fit_setup(const FitOptions& o, Variant program) {
  FitSetup setup;
  setup.out = fs::absolute(o.out).lexically_normal();
  setup.program = program;
  for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"}) {
    if (!fs::is_regular_file(o.base / name))
      throw FitError((o.base / name).string() +
                     ": missing or not a regular file (--base names the directory of the three input files)");
  }
  setup.population = sweep::read_text(o.base / "pop.dat");
  setup.base = sweep::read_base_inputs(sweep::read_text(o.base / "baseline.txt"),
                                       sweep::read_text(o.base / "intervention.txt"));
  for (const std::string& w : setup.base.warnings)
    std::cerr << "orvane_fit: warning: " << (o.base / w).string() << '\n';
  for (const std::string& spec : o.fits) setup.parameters.push_back(parse_fit_spec(spec));
  check_distinct(setup.parameters);
  setup.target = read_target(sweep::read_text(o.target, kTargetLimit), o.target.string());
  return setup;
}

std::optional<std::string> path_problem(const FitOptions& o, const fs::path& out, const fs::path& program) {
  if (const auto problem = tools::unscriptable(out.string()))
    return "--out " + tools::comment_text(out.string()) + " holds " + *problem +
           ", which cannot be written into the task list; choose another directory";
  if (const auto problem = tools::unscriptable(program.string()))
    return tools::comment_text(program.string()) + " holds " + *problem +
           ", which cannot be written into the task list";
  if (o.engine != "slurm") return std::nullopt;
  if (const auto problem = sweep::slurm_unusable_path(out))
    return "--out " + out.string() + " " + *problem + ", which sbatch cannot take in the task logs' path";
  if (!o.task_setup.empty()) {
    if (!fs::is_regular_file(o.task_setup))
      return "--task-setup " + o.task_setup.string() + ": not a regular file";
    if (const auto problem = tools::unscriptable(fs::absolute(o.task_setup).string()))
      return "--task-setup names a path that holds " + *problem;
  }
  return std::nullopt;
}

std::string fit_identity(const FitOptions& o, const FitSetup& setup) {
  std::string text = "orvane_fit\nprogram\t" + o.program + "\nparticles\t" + std::to_string(o.particles) +
                     "\nseed\t" + std::to_string(o.seed) + "\nquantile\t" + number_text(o.quantile) +
                     "\nmin-acceptance\t" + number_text(o.min_acceptance) + "\n";
  for (const std::string& f : o.fits) text += "fit\t" + tools::comment_text(f) + "\n";
  text += "pop.dat\t" + fingerprint(setup.population) + "\n";
  text += "baseline.txt\t" + fingerprint(setup.base.baseline_text) + "\n";
  text += "intervention.txt\t" + fingerprint(setup.base.intervention_text) + "\n";
  text += "target\t" + fingerprint(sweep::read_text(o.target, kTargetLimit)) + "\n";
  return text;
}

void claim_fit_directory(const fs::path& out, const std::string& identity) {
  const fs::path stamp = out / "fit.identity";
  std::error_code ec;
  if (!fs::is_empty(out, ec)) {
    if (!fs::is_regular_file(stamp, ec))
      throw FitError(out.string() + ": not empty and holds no fit; choose an empty or new directory");
    if (sweep::read_text(stamp) != identity)
      throw FitError(out.string() + ": holds a fit of other options, base files or target (" +
                     stamp.string() + "); choose another directory");
    return;
  }
  sweep::write_text(stamp, identity);
}

EngineFactory engines_for(const FitOptions& o, const sweep::Programs& programs) {
  if (o.engine == "local") {
    const int jobs =
        o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    auto pool = std::make_shared<sweep::LocalEngine>(programs, jobs);
    return [pool](const fs::path&, const std::vector<sweep::Run>&) -> std::unique_ptr<sweep::Engine> {
      return std::make_unique<SharedEngine>(pool);
    };
  }
  sweep::SlurmSettings settings;
  settings.max_parallel = o.jobs;
  settings.runs_per_task = o.runs_per_task;
  settings.sbatch_options = o.sbatch_options;
  if (!o.task_setup.empty()) settings.setup_file = fs::absolute(o.task_setup);
  settings.emit_only = o.emit_only;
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

Prior prior_of(const FitSetup& setup) {
  Prior prior;
  for (const FitParameter& p : setup.parameters) {
    prior.low.push_back(p.low());
    prior.high.push_back(p.high());
  }
  return prior;
}

}  // namespace orvane::fit
