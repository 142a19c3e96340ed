/*
 * Runs a sweep's rounds as Slurm job arrays. run numbers the chosen runs by their place in the
 * full run list, packs them into tasks, and writes batches.tsv and one or more .sbatch scripts
 * capped by the cluster's array size; it then submits and follows them, or stops after writing
 * with emit_only. follow polls squeue at PollInterval steps while watching run directories for
 * ends; on a stop signal it cancels the jobs and resets unfinished runs to pending.
 * finish_earlier_work lets a new command adopt this sweep's jobs still queued, found by a job name
 * derived from the output path. The script and this code share state only through files:
 * batches.tsv, tasks.tsv, exit-status and slurm-task.
 */
#include "slurm_engine.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>

#include "child_process.hpp"
#include "file_io.hpp"
#include "script_text.hpp"
#include "signal_queue.hpp"
#include "sweep_output.hpp"

namespace orvane::sweep {
namespace {

using tools::last_line;
using tools::ProgramResult;
using tools::run_program;
using tools::shell_word;

/// Consecutive squeue failures after which the sweep gives up following its job.
constexpr int kSqueueAttempts = 8;
/// Slurm's own default for the largest array index plus one.
constexpr std::size_t kDefaultMaxArraySize = 1001;

fs::path slurm_dir(const SlurmSettings& s) {
  return s.out / "slurm";
}

fs::path batches_path(const SlurmSettings& s) {
  return slurm_dir(s) / "batches.tsv";
}

/// A path inside a "#SBATCH" line, where sbatch reads double quotes and Slurm's filename patterns.
std::string sbatch_path(const fs::path& path) {
  std::string text = "\"";
  for (char c : path.string()) text += c == '%' ? std::string("%%") : std::string(1, c);
  return text + "\"";
}

std::string user_name() {
  // Falls back to the numeric uid when getpwuid finds no entry.
  if (const passwd* p = getpwuid(getuid())) return p->pw_name;
  return std::to_string(getuid());
}

/// The states of the sweep's tasks still in the queue ("PENDING", "RUNNING", ...), one per line of
/// squeue; `ok` false when squeue failed (then the text is its message).
std::string queued_states(const SlurmSettings& settings, bool& ok) {
  // Filtering by user and by this sweep's job name lists only its tasks; each line starts with the
  // job id, which carries an underscore part for array tasks, followed by the state.
  const ProgramResult r = run_program({"squeue", "--noheader", "--user=" + user_name(),
                                       "--name=" + slurm_job_name(settings.out), "--format=%i %T"});
  ok = r.ok();
  return ok ? r.output : "squeue failed: " + last_line(r.output);
}

std::set<std::string> job_ids(const std::string& states) {
  std::set<std::string> ids;
  std::size_t start = 0;
  while (start < states.size()) {
    std::size_t end = states.find('\n', start);
    if (end == std::string::npos) end = states.size();
    const std::string line = states.substr(start, end - start);
    // The id is the text before the first underscore or space, so "1234_7 RUNNING" and
    // "1234_[8-20] PENDING" both give 1234, and the set keeps it once.
    const std::string id = line.substr(0, line.find_first_of("_ "));
    if (!id.empty()) ids.insert(id);
    start = end + 1;
  }
  return ids;
}

std::size_t count_running(const std::string& states) {
  std::size_t running = 0;
  // The leading space is part of the match, giving one count per line whose state is RUNNING.
  for (std::size_t at = 0; (at = states.find(" RUNNING", at)) != std::string::npos; ++at) ++running;
  return running;
}

std::string joined(const std::set<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : ", ") + id;
  return text;
}

/// The largest array a job may have here: scontrol's MaxArraySize less one, or Slurm's default.
std::size_t max_array_tasks() {
  // Uses the first MaxArraySize value in scontrol's output, and keeps the default when the command
  // fails or the value is 1 or less. Indices run 1 to count and must stay below MaxArraySize, so
  // 1001 allows 1000 tasks per array.
  const ProgramResult r = run_program({"scontrol", "show", "config"});
  std::size_t size = kDefaultMaxArraySize;
  if (r.ok()) {
    const auto at = r.output.find("MaxArraySize");
    if (at != std::string::npos) {
      const auto equals = r.output.find('=', at);
      if (equals != std::string::npos) {
        const long value = std::strtol(r.output.c_str() + equals + 1, nullptr, 10);
        if (value > 1) size = static_cast<std::size_t>(value);
      }
    }
  }
  return size - 1;
}

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::localtime(&now));
  return text;
}

}  // namespace

// The path goes into double-quoted #SBATCH lines, so it is refused when it holds a quote or
// backslash as well as anything tools::unscriptable names.
std::optional<std::string> slurm_unusable_path(const fs::path& out) {
  const std::string text = out.string();
  if (const auto problem = tools::unscriptable(text)) return "holds " + *problem;
  if (text.find_first_of("\"\\") != std::string::npos) return "holds a double quote or a backslash";
  return std::nullopt;
}

std::optional<std::string> unusable_sbatch_option(const std::string& option) {
  if (const auto problem = tools::unscriptable(option)) return "holds " + *problem;
  if (option.size() < 2 || option[0] != '-') return "is not an option (it must start with - or --)";
  if (option.find_first_of("\"\\") != std::string::npos) return "holds a double quote or a backslash";
  // The options that say where the job's output goes and which tasks it has are the sweep's own.
  const bool long_option = option[1] == '-';
  // A long option's name ends at '=', and a short one is its first two characters; so
  // "--array=1-3" is refused as --array, and "-a5" and "-o out.log" as -a and -o.
  const std::string name = long_option ? option.substr(0, option.find('=')) : option.substr(0, 2);
  for (const char* own : {"--array", "--output", "--error", "--input", "--job-name", "--wrap", "--parsable",
                          "--chdir", "-a", "-o", "-e", "-i", "-J", "-D"}) {
    if (name == own) return "is set by orvane_sweep itself";
  }
  return std::nullopt;
}

std::string slurm_job_name(const fs::path& out) {
  // Mixes each byte of the path into a 64-bit hash and prints its low 32 bits as 8 hex digits, so
  // the same --out always gives the same name and a later command finds its jobs with squeue
  // --name.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : out.string()) h = (h ^ c) * 1099511628211ull;
  char text[32];
  std::snprintf(text, sizeof text, "orvane-sweep-%08llx", static_cast<unsigned long long>(h & 0xffffffffu));
  return text;
}

std::vector<std::vector<std::size_t>> pack_tasks(const std::vector<std::size_t>& runs, int runs_per_task) {
  std::vector<std::vector<std::size_t>> tasks;
  // runs_per_task below 1 counts as 1, and order is kept: 7 runs at 3 per task give {1,2,3},
  // {4,5,6}, {7}.
  const auto per_task = static_cast<std::size_t>(std::max(runs_per_task, 1));
  for (std::size_t i = 0; i < runs.size(); i += per_task) {
    tasks.emplace_back(runs.begin() + static_cast<std::ptrdiff_t>(i),
                       runs.begin() + static_cast<std::ptrdiff_t>(std::min(i + per_task, runs.size())));
  }
  return tasks;
}

std::string slurm_script(const SlurmSettings& s, std::size_t offset, std::size_t count) {
  std::string array = "1-" + std::to_string(count);
  if (s.max_parallel > 0) array += "%" + std::to_string(s.max_parallel);
  std::string text =
      "#!/bin/bash\n"
      "# A job array of the sweep in " +
      tools::comment_text(s.out.string()) +
      ": each task runs its runs one after\n"
      "# another, each program in its own directory, and records the program's exit status there, which\n"
      "# orvane_sweep reads to gather. The task ends with the status of its last failed program, so that\n"
      "# Slurm records it as FAILED. Written by orvane_sweep; submit it with sbatch.\n"
      "#SBATCH --job-name=" +
      slurm_job_name(s.out) +
      "\n"
      "#SBATCH --array=" +
      array +
      "\n"
      "#SBATCH --ntasks=1\n"
      "#SBATCH --cpus-per-task=1\n"
      "#SBATCH --output=" +
      sbatch_path(slurm_dir(s) / "task-%A_%a.log") + "\n";
  // Each user option becomes one quoted #SBATCH line after the sweep's own lines;
  // unusable_sbatch_option refuses the options these lines already set.
  for (const std::string& option : s.sbatch_options) text += "#SBATCH \"" + option + "\"\n";
  text += "sweep=" + shell_word(s.out.string()) + "\n";
  // The setup file is sourced before set -u, so unset variables in it are not errors; if it fails,
  // the task exits 1 before any run starts.
  if (!s.setup_file.empty()) {
    text += ". " + shell_word(s.setup_file.string()) +
            " || { echo \"orvane_sweep task: the setup file failed\" >&2; exit 1; }\n";
  }
  // A task splits its line of batches.tsv into numbers, each a line of tasks.tsv holding a program
  // and directory. It skips runs that already have exit-status, marks the others with slurm-task,
  // and writes the status through a temporary file and mv, so exit-status appears whole. TERM, INT
  // or HUP makes the task exit 143 without recording, which leaves the run started. Exit codes
  // above 128 are recorded as "signal N", for example 137 as "signal 9".
  text +=
      "set -u\n"
      "task=$((SLURM_ARRAY_TASK_ID + " +
      std::to_string(offset) +
      "))\n"
      "stopped=0\n"
      "trap 'stopped=1' TERM INT HUP\n"
      "worst=0\n"
      "for line in $(sed -n \"${task}p\" \"$sweep/slurm/batches.tsv\"); do\n"
      "  [ \"$stopped\" = 1 ] && exit 143\n"
      "  IFS=$'\\t' read -r program directory < <(sed -n \"${line}p\" \"$sweep/tasks.tsv\")\n"
      "  cd \"$directory\" || { worst=1; continue; }\n"
      "  # A run whose end is recorded was run by another task: never twice.\n"
      "  [ -e exit-status ] && continue\n"
      "  echo \"${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}\" >slurm-task\n"
      "  \"$program\" --steps steps.txt >stdout.txt 2>stderr.txt </dev/null\n"
      "  status=$?\n"
      "  # Cancelled or out of time: the run keeps no end, and orvane_sweep says what became of it.\n"
      "  [ \"$stopped\" = 1 ] && exit 143\n"
      "  text=$status\n"
      "  [ \"$status\" -gt 128 ] && text=\"signal $((status - 128))\"\n"
      "  if ! { echo \"$text\" >exit-status.tmp && mv -f exit-status.tmp exit-status; }; then\n"
      "    echo \"orvane_sweep task: cannot record the exit status $text in $directory\" >&2\n"
      "    rm -f exit-status.tmp\n"
      "    [ \"$status\" = 0 ] && status=1\n"
      "  fi\n"
      "  [ \"$status\" != 0 ] && worst=$status\n"
      "done\n"
      "exit \"$worst\"\n";
  return text;
}

// A run's 1-based place in this list is the number written to batches.tsv, which the script looks
// up as a line of tasks.tsv.
SlurmEngine::SlurmEngine(SlurmSettings settings, const std::vector<Run>& runs)
    : settings_(std::move(settings)) {
  for (const Run& run : runs) run_names_.push_back(run.name);
}

EngineOutcome SlurmEngine::finish_earlier_work(const std::vector<Run>& runs, Progress& progress) {
  EngineOutcome outcome;
  bool ok = false;
  const std::string states = queued_states(settings_, ok);
  // A failed squeue splits three ways: squeue absent means no queue to check, emit_only only
  // warns, and otherwise the call fails.
  if (!ok) {
    // No Slurm here at all (writing scripts to submit elsewhere): nothing of ours can be queued.
    if (states.find("cannot start squeue") != std::string::npos) return outcome;
    if (settings_.emit_only) {
      // Writing scripts to submit later needs no cluster; say what could not be checked.
      std::fprintf(stderr,
                   "orvane_sweep: warning: cannot ask Slurm whether this sweep's jobs are still queued "
                   "(%s); writing the job scripts anyway\n",
                   states.c_str());
      return outcome;
    }
    outcome.status = EngineOutcome::Status::kFailed;
    outcome.message = "cannot ask Slurm whether this sweep's jobs are still queued: " + states;
    return outcome;
  }
  // Any job with this sweep's name means earlier work is still queued or running; emit_only then
  // writes no new scripts, and otherwise the call follows those jobs instead of submitting.
  const std::set<std::string> ids = job_ids(states);
  if (ids.empty()) return outcome;
  if (settings_.emit_only) {
    outcome.status = EngineOutcome::Status::kStillQueued;
    outcome.message = "job " + joined(ids) +
                      " of this sweep is still queued or running; run the same command "
                      "again when it has ended (squeue --name=" +
                      slurm_job_name(settings_.out) + ")";
    return outcome;
  }
  std::fprintf(stderr,
               "orvane_sweep: job %s of this sweep is still queued or running: following it (nothing is "
               "submitted again)\n",
               joined(ids).c_str());
  // Only runs with no recorded end are followed, so runs already complete or failed are not
  // reported again.
  std::vector<Run> watched;
  for (const Run& run : runs) {
    const RunOutcome o = run_outcome(run);
    if (o == RunOutcome::kPending || o == RunOutcome::kStarted) watched.push_back(run);
  }
  return follow(watched, progress);
}

EngineOutcome SlurmEngine::run(const std::vector<Run>& todo, Progress& progress) {
  EngineOutcome outcome;
  std::vector<std::size_t> numbers;
  for (const Run& run : todo) {
    const auto at = std::find(run_names_.begin(), run_names_.end(), run.name);
    numbers.push_back(static_cast<std::size_t>(at - run_names_.begin()) + 1);
  }
  const auto tasks = pack_tasks(numbers, settings_.runs_per_task);
  // For example, 2500 tasks at 1000 per array give three scripts with offsets 0, 1000 and 2000 and
  // counts 1000, 1000 and 500.
  const std::size_t per_array = std::max<std::size_t>(1, max_array_tasks());
  std::vector<fs::path> scripts;
  try {
    fs::create_directories(slurm_dir(settings_));
    std::string batches;
    for (const auto& task : tasks) {
      // Line k of batches.tsv holds task k's run numbers separated by spaces, which the script's
      // for loop splits.
      for (std::size_t i = 0; i < task.size(); ++i) batches += (i ? " " : "") + std::to_string(task[i]);
      batches += "\n";
    }
    write_text(batches_path(settings_), batches);
    // Earlier sweep*.sbatch files are removed, so a round with fewer arrays leaves no older script
    // beside the new ones.
    for (const auto& entry : fs::directory_iterator(slurm_dir(settings_))) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("sweep", 0) == 0 && entry.path().extension() == ".sbatch") fs::remove(entry.path());
    }
    const std::size_t arrays = (tasks.size() + per_array - 1) / per_array;
    for (std::size_t a = 0; a < arrays; ++a) {
      const std::size_t offset = a * per_array;
      const std::size_t count = std::min(per_array, tasks.size() - offset);
      const fs::path script = slurm_dir(settings_) /
                              (arrays == 1 ? "sweep.sbatch" : "sweep-" + std::to_string(a + 1) + ".sbatch");
      write_text(script, slurm_script(settings_, offset, count));
      fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
      scripts.push_back(script);
    }
  } catch (const std::exception& e) {
    outcome.status = EngineOutcome::Status::kFailed;
    outcome.message = e.what();
    return outcome;
  }
  if (settings_.emit_only) {
    std::string list;
    for (const fs::path& script : scripts) {
      std::printf("%s\n", script.c_str());
      list += " " + shell_word(script.string());
    }
    outcome.status = EngineOutcome::Status::kSubmitted;
    outcome.message = "wrote " + std::to_string(scripts.size()) +
                      (scripts.size() == 1 ? " job array" : " job arrays") + " for " +
                      std::to_string(todo.size()) + " runs in " + std::to_string(tasks.size()) +
                      " tasks; submit " + (scripts.size() == 1 ? "it" : "each") + " with sbatch" + list +
                      ", then run the same orvane_sweep command again to gather";
    return outcome;
  }
  std::set<std::string> submitted;
  for (const fs::path& script : scripts) {
    const ProgramResult r = run_program({"sbatch", "--parsable", script.string()});
    const std::string line = last_line(r.output);
    const std::string job = line.substr(0, line.find(';'));
    // sbatch --parsable prints the job id, possibly followed by ';' and a cluster name; an empty
    // or non-numeric id counts as a failed submission.
    if (!r.ok() || job.empty() || job.find_first_not_of("0123456789") != std::string::npos) {
      // Arrays already submitted in this call are cancelled, so the command does not report
      // failure while part of the round is running.
      if (!submitted.empty()) {
        std::vector<std::string> cancel = {"scancel"};
        cancel.insert(cancel.end(), submitted.begin(), submitted.end());
        run_program(cancel);
      }
      outcome.status = EngineOutcome::Status::kFailed;
      outcome.message = "sbatch failed on " + script.string() + ": " + line;
      return outcome;
    }
    submitted.insert(job);
    // jobs.tsv gains one line per submitted array, with id, script name and local time, across
    // every round.
    std::ofstream(slurm_dir(settings_) / "jobs.tsv", std::ios::app)
        << job << '\t' << script.filename().string() << '\t' << timestamp() << '\n';
  }
  std::fprintf(stderr, "orvane_sweep: submitted job array %s (%zu tasks for %zu runs)\n",
               joined(submitted).c_str(), tasks.size(), todo.size());
  return follow(todo, progress);
}

// Every half second this checks for signals and reports runs whose directory shows an end; squeue
// is asked at most once per PollInterval step. The loop ends when every watched run has ended or
// no job of the sweep is left in the queue.
EngineOutcome SlurmEngine::follow(const std::vector<Run>& watched, Progress& progress) {
  SignalQueue signals;
  EngineOutcome outcome;
  std::vector<bool> reported(watched.size(), false);
  std::size_t ended = 0;
  std::size_t running = 0;
  PollInterval interval;
  auto next_question = std::chrono::steady_clock::now();
  int failures = 0;
  std::string last_states;
  auto report_ends = [&] {
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (reported[i]) continue;
      const RunOutcome o = run_outcome(watched[i]);
      // Only complete or failed counts as an end; started runs are watched further.
      if (o != RunOutcome::kComplete && o != RunOutcome::kFailed) continue;
      reported[i] = true;
      ++ended;
      progress.finished(watched[i], o == RunOutcome::kComplete, running);
    }
  };
  while (true) {
    const bool stop = signals.wait_stop(500);
    report_ends();
    if (stop) {
      std::fprintf(stderr, "orvane_sweep: stopping: cancelling this sweep's jobs\n");
      // Taken before the cancel: runs that had already ended keep their records, and only these
      // unfinished ones may be reset below.
      std::vector<bool> unfinished(watched.size());
      for (std::size_t i = 0; i < watched.size(); ++i) {
        const RunOutcome o = run_outcome(watched[i]);
        unfinished[i] = o == RunOutcome::kPending || o == RunOutcome::kStarted;
      }
      bool ok = false;
      const std::set<std::string> ids = job_ids(queued_states(settings_, ok));
      if (!ids.empty()) {
        std::vector<std::string> cancel = {"scancel"};
        cancel.insert(cancel.end(), ids.begin(), ids.end());
        run_program(cancel);
      }
      // Up to 120 waits of at most 500 ms for the jobs to leave the queue, so their tasks are gone
      // before records are removed; a failed squeue never counts as empty.
      for (int i = 0; i < 120; ++i) {
        if (job_ids(queued_states(settings_, ok)).empty() && ok) break;
        signals.wait_stop(500);
      }
      // The runs this call stopped are pending again, not lost nor failed: whatever a task recorded of a
      // run that it had not finished when the cancel came (a program killed first may record its signal)
      // goes. A run that ended well meanwhile stays.
      for (std::size_t i = 0; i < watched.size(); ++i) {
        if (!unfinished[i] || run_outcome(watched[i]) == RunOutcome::kComplete) continue;
        std::error_code ec;
        fs::remove(watched[i].directory / kExitStatusFile, ec);
        fs::remove(watched[i].directory / kSlurmTaskFile, ec);
      }
      outcome.status = EngineOutcome::Status::kInterrupted;
      return outcome;
    }
    // Every watched run has ended, so the loop stops without waiting for squeue to show the jobs
    // gone.
    if (ended == watched.size()) break;
    // Between squeue questions only the directories are checked.
    if (std::chrono::steady_clock::now() < next_question) continue;
    bool ok = false;
    const std::string states = queued_states(settings_, ok);
    next_question = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(interval.next() * 1000));
    // Only failures in a row count, because failures is reset after each answer; at
    // kSqueueAttempts in a row, following stops with kFailed.
    if (!ok) {
      // slurmctld may be busy for a moment; only failures in a row count.
      if (++failures >= kSqueueAttempts) {
        outcome.status = EngineOutcome::Status::kFailed;
        outcome.message = std::to_string(failures) +
                          " questions to squeue in a row failed while following "
                          "this sweep's jobs (" +
                          states + "); run the same command again to go on following them";
        return outcome;
      }
      continue;
    }
    failures = 0;
    // With no job of the sweep left in the queue, a last pass over the directories follows the
    // loop.
    if (job_ids(states).empty()) break;
    // The running count passed to progress is the number of RUNNING lines in the latest answer.
    running = count_running(states);
    progress.started(running);
  }
  report_ends();
  // A run that a task started and that has no end now was lost with its task; the gather says why.
  for (std::size_t i = 0; i < watched.size(); ++i) {
    if (!reported[i] && run_outcome(watched[i]) == RunOutcome::kStarted)
      progress.finished(watched[i], false, 0);
  }
  return outcome;
}

std::string SlurmEngine::lost_run_reason(const Run& run) {
  const auto task = slurm_task_of(run);
  // Without a slurm-task mark, no task ever began the run.
  if (!task) return "its Slurm task ended without starting it";
  std::string reason = "its Slurm task " + *task + " ended without recording an exit status";
  // sacct's State for that job and task is added only when it answers with a non-empty last line,
  // as in "(Slurm: TIMEOUT)".
  const ProgramResult state = run_program(
      {"sacct", "--noheader", "--parsable2", "--allocations", "--jobs=" + *task, "--format=State"});
  if (state.ok() && !last_line(state.output).empty()) reason += " (Slurm: " + last_line(state.output) + ")";
  const fs::path log = slurm_dir(settings_) / ("task-" + *task + ".log");
  std::ifstream in(log);
  std::string line, last;
  // The log's last non-empty line is added when the log can be read.
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  if (!last.empty()) reason += ": " + last;
  return reason + " (log: " + log.string() + ")";
}

// --out and every program path must be scriptable for the task list. With Slurm, --out must also
// pass slurm_unusable_path, and any setup file must be a regular file with a scriptable absolute
// path.
std::optional<std::string> script_path_problem(const fs::path& out, const std::vector<fs::path>& programs,
                                               bool slurm, const fs::path& task_setup) {
  if (const auto problem = tools::unscriptable(out.string()))
    return "--out " + tools::comment_text(out.string()) + " holds " + *problem +
           ", which cannot be written into the task list; choose another directory";
  for (const fs::path& program : programs) {
    if (const auto problem = tools::unscriptable(program.string()))
      return tools::comment_text(program.string()) + " holds " + *problem +
             ", which cannot be written into the task list";
  }
  if (!slurm) return std::nullopt;
  if (const auto problem = slurm_unusable_path(out))
    return "--out " + out.string() + " " + *problem + ", which sbatch cannot take in the task logs' path";
  if (!task_setup.empty()) {
    if (!fs::is_regular_file(task_setup))
      return "--task-setup " + task_setup.string() + ": not a regular file";
    if (const auto problem = tools::unscriptable(fs::absolute(task_setup).string()))
      return "--task-setup names a path that holds " + *problem;
  }
  return std::nullopt;
}

}  // namespace orvane::sweep
