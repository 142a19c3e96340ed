/*
 * Describes orvane_sweep's command line and reads it into Options. command_line builds the
 * synopsis, summary, option table, details and exit statuses. read_options hands that description
 * and argv to cli::read_command_line, which calls back with the parsed arguments. options_from
 * copies them into Options, leaving engine options to read_engine_options, and read_options
 * returns whatever read_command_line returns.
 */
#include "sweep_options.hpp"

namespace orvane::sweep {

cli::Program command_line() {
  cli::Program program;
  program.name = "orvane_sweep";
  // Adjacent literals form one string; each embedded newline breaks it into lines.
  program.synopsis =
      "--base DIR --out DIR [--plan FILE] [--vary KEYWORD=V1,V2,...]...\n"
      "[--program bas|itv|both] [--replicates K] [-j N] [--engine local|slurm]\n"
      "[--emit-only] [--runs-per-task N] [--sbatch-option OPTION]... [--task-setup FILE]\n"
      "[--retry-failed] [--takeoff SHARE] [--reference SCENARIO] [--keep-outcome yes|no]\n"
      "[--no-charts] [--programs DIR]";
  program.summary =
      "Runs every scenario of a plan, each in a working directory of its own under OUT/runs/, and\n"
      "gathers the reports into OUT/results/: simulations.tsv, scenarios.tsv (with 95% intervals of the\n"
      "mean), differences.tsv (with --reference), daily.tsv, runs.tsv, columns.tsv (what every column\n"
      "means), provenance.txt (the programs, plan and base files by SHA-256) and charts.\n";
  // The fourth field is set only for --vary and --sbatch-option, the two read with values(). The
  // fifth is set only for --base and --out, the two options_from dereferences without a check.
  // Help texts carry their own newlines.
  program.options = {
      {"--base", "DIR",
       "holds pop.dat, baseline.txt and intervention.txt: every value a scenario\ndoes not change", false,
       true},
      {"--out", "DIR", "the sweep's directory; run the same command again to resume or to gather", false,
       true},
      {"--plan", "FILE",
       "tab-separated scenarios: a header \"scenario<TAB>keyword<TAB>...\", then a\n"
       "name and one value per keyword on each row; an empty cell keeps the base value"},
      {"--vary", "K=V1,V2",
       "a keyword and its values; repeatable, the scenarios are every combination\n"
       "(crossed with the plan's rows when both are given)",
       true},
      {"--program", "P",
       "bas, itv (default) or both; both programs close schools once the share infected\n"
       "reaches illness-incidence-to-close-schools (orvane_bas from baseline.txt,\n"
       "orvane_itv from intervention.txt after it)"},
      {"--replicates", "K",
       "K runs of each scenario from evenly spaced points of the random stream, 2^31/K\n"
       "steps apart; a run that takes more is warned about (runs.tsv has the steps)"},
      {"-j", "N",
       "runs at a time (default: the number of cores; with Slurm: tasks at a time in\n"
       "each job array, default no limit)"},
      {"--engine", "E",
       "local (default) or slurm: job arrays submitted with sbatch and followed with\n"
       "squeue; a later call finds the sweep's jobs in the queue and never submits\n"
       "the same runs twice"},
      {"--emit-only", "",
       "with slurm: write OUT/slurm/sweep.sbatch and stop; submit it yourself, then\n"
       "run the same command again to gather"},
      {"--runs-per-task", "N", "with slurm: N runs one after another in each array task (default 1)"},
      {"--sbatch-option", "O",
       "with slurm: an sbatch option for every job, such as --partition=short,\n"
       "--account=flu or --time=1:00:00; repeatable",
       true},
      {"--task-setup", "FILE", "with slurm: a shell file sourced at the top of each task (module load ...)"},
      {"--retry-failed", "", "run the failed runs again (otherwise they are listed and left as they are)"},
      {"--takeoff", "SHARE",
       "a simulation took off when its overall attack rate is at least SHARE (default\n"
       "0.01); scenarios.tsv summarises those simulations apart as well"},
      {"--reference", "S",
       "write results/differences.tsv: every other scenario minus scenario S, paired by\n"
       "replicate and simulation, with 95% intervals"},
      {"--keep-outcome", "yes|no",
       "no: remove each run's outcome.out once the run is gathered (resume still works)"},
      {"--no-charts", "", "write the tables and chart scripts, do not run gnuplot"},
      {"--programs", "DIR",
       "where orvane_bas and orvane_itv are (default: beside orvane_sweep, the build\n"
       "tree, then PATH)"},
  };
  program.details =
      "Charts need gnuplot on PATH; without it the tables and chart scripts are written, one line says\n"
      "that no chart was drawn, and the exit status is not changed by it.\n";
  // Maps each exit status to when it is used. 0 covers both a finished sweep and --emit-only
  // having written its scripts.
  program.statuses = {
      {0, "every run finished (or, with --emit-only, the job scripts were written)"},
      {kFailed, "a refused plan or directory, a failed run, a failed engine or gnuplot failing"},
      {kStillQueued, "with --emit-only, the sweep's Slurm job is still queued or running"},
      {kInterrupted, "interrupted (finished runs are kept)"},
  };
  return program;
}

Options options_from(const cli::Arguments& arguments) {
  Options o;
  // These dereferences rely on the parser having refused a command line without --base or --out.
  o.base = *arguments.value("--base");
  o.out = *arguments.value("--out");
  o.plan = arguments.value("--plan").value_or("");
  o.vary = arguments.values("--vary");
  o.reference = arguments.value("--reference").value_or("");
  // --program and --takeoff fall back to Options' own defaults, so changing those there changes
  // them here. --keep-outcome defaults to yes, and only yes keeps outcome.out.
  o.program = arguments.choice("--program", {"bas", "itv", "both"}, o.program);
  o.keep_outcome = arguments.choice("--keep-outcome", {"yes", "no"}, "yes") == "yes";
  o.takeoff = arguments.number("--takeoff", 0, 1, o.takeoff);
  // The range 1 to 10000 keeps replicate_spacing's divisor positive. At 10000 replicates, runs
  // start 214748 steps apart.
  o.replicates = static_cast<int>(arguments.whole_number("--replicates", 1, 10000, 1));
  read_engine_options(arguments, o);
  return o;
}

std::optional<int> read_options(int argc, char** argv, Options& options) {
  // options is assigned only inside the callback. If read_command_line returns without calling it,
  // options keeps what the caller passed in.
  return cli::read_command_line(command_line(), argc, argv,
                                [&](const cli::Arguments& arguments) { options = options_from(arguments); });
}

}  // namespace orvane::sweep
