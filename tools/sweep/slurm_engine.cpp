#include <sys/wait.h>

#include <cstdio>
#include <set>

#include "engines.hpp"
#include "gnuplot.hpp"
#include "signal_queue.hpp"

namespace orvane::sweep {
namespace {

/// "1-3,7,9-12": Slurm's array syntax for sorted task numbers.
std::string array_ranges(const std::vector<std::size_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    text += (text.empty() ? "" : ",") + std::to_string(numbers[i]);
    if (j > i) text += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return text;
}

/// Runs a command and returns its standard output; `ok` tells whether it exited with status 0.
std::string capture(const std::string& command, bool& ok) {
  std::string output;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    ok = false;
    return "cannot start: " + command;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

std::string last_line(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const auto newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace

std::string slurm_script(const fs::path& out, const std::vector<std::size_t>& task_numbers,
                         int max_parallel) {
  const fs::path root = fs::absolute(out);
  std::string array = array_ranges(task_numbers);
  if (max_parallel > 0) array += "%" + std::to_string(max_parallel);
  return "#!/bin/bash\n"
         "# One array task per run of the sweep in " +
         root.string() +
         "; each runs one program in its own\n"
         "# directory and records the program's exit status there, which orvane_sweep reads to gather.\n"
         "#SBATCH --job-name=orvane-sweep\n"
         "#SBATCH --array=" +
         array +
         "\n"
         "#SBATCH --ntasks=1\n"
         "#SBATCH --cpus-per-task=1\n"
         "#SBATCH --output=" +
         (root / "slurm" / "task-%a.log").string() +
         "\n"
         "set -u\n"
         "IFS=$'\\t' read -r program directory < <(sed -n \"${SLURM_ARRAY_TASK_ID}p\" " +
         plot::shell_word(task_list_path(root).string()) +
         ")\n"
         "cd \"$directory\" || exit 1\n"
         "rm -f " +
         kExitStatusFile +
         "\n"
         "\"$program\" >" +
         kStdoutFile + " 2>" + kStderrFile +
         " </dev/null\n"
         "status=$?\n"
         "# The shell reports a program killed by signal N as 128 + N.\n"
         "[ \"$status\" -gt 128 ] && status=\"signal $((status - 128))\"\n"
         "echo \"$status\" >" +
         kExitStatusFile + ".tmp && mv " + kExitStatusFile + ".tmp " + kExitStatusFile + "\n";
}

EngineResult run_slurm(const fs::path& script, const std::vector<Run>& todo, Progress& progress,
                       std::string& message) {
  SignalQueue signals;
  bool ok = false;
  const std::string submitted = capture("sbatch --parsable " + plot::shell_word(script.string()), ok);
  const std::string job = last_line(submitted).substr(0, last_line(submitted).find(';'));
  if (!ok || job.empty() || job.find_first_not_of("0123456789") != std::string::npos) {
    message = "sbatch failed: " + last_line(submitted);
    return EngineResult::kEngineFailed;
  }
  std::fprintf(stderr, "orvane_sweep: submitted job array %s (%zu tasks)\n", job.c_str(), todo.size());
  std::set<std::size_t> reported;
  int failures_to_ask = 3;  // squeue may fail for a moment while slurmctld is busy
  while (true) {
    const bool stop = signals.wait_stop(500);
    const std::string states = capture("squeue -h -j " + job + " -o %t", ok);
    std::size_t running = 0;
    for (std::size_t at = 0; (at = states.find("R\n", at)) != std::string::npos; at += 2) {
      if (at == 0 || states[at - 1] == '\n') ++running;
    }
    for (std::size_t i = 0; i < todo.size(); ++i) {
      if (reported.count(i) != 0) continue;
      const RunState state = run_state(todo[i]);
      if (state == RunState::kPending) continue;
      reported.insert(i);
      progress.finished(todo[i], state == RunState::kComplete, running);
    }
    if (stop) {
      capture("scancel " + job, ok);
      return EngineResult::kInterrupted;
    }
    if (!ok && reported.size() == todo.size()) break;
    if (!ok && --failures_to_ask > 0) continue;
    if (!ok || states.find_first_not_of(" \n") == std::string::npos) break;
    progress.started(running);
  }
  for (std::size_t i = 0; i < todo.size(); ++i) {
    const RunState state = run_state(todo[i]);
    if (reported.count(i) == 0 && state != RunState::kPending)
      progress.finished(todo[i], state == RunState::kComplete, 0);
  }
  if (!ok && reported.size() != todo.size()) {
    message = "squeue failed while following job " + job;
    return EngineResult::kEngineFailed;
  }
  return EngineResult::kFinished;
}

}  // namespace orvane::sweep
