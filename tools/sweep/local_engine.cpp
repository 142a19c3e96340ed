#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "engines.hpp"
#include "signal_queue.hpp"

namespace orvane::sweep {
namespace {

/// Starts the program in the run's directory with its output in files there. The child leads a process
/// group of its own, so a Ctrl-C reaches the pool, which then stops it.
pid_t start(const Run& run, const fs::path& program, const sigset_t& mask) {
  const std::string dir = run.directory.string();
  const std::string out = (run.directory / kStdoutFile).string();
  const std::string err = (run.directory / kStderrFile).string();
  const std::string path = program.string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(127);
  dup2(o, 1);
  dup2(e, 2);
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) dup2(null, 0);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  execv(path.c_str(), argv);
  const std::string message = "cannot start " + path + "\n";
  if (write(2, message.data(), message.size()) < 0) _exit(127);
  _exit(127);
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return std::to_string(WEXITSTATUS(status));
  return "signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

EngineResult run_local(const std::vector<Run>& todo, const Programs& programs, int jobs, Progress& progress) {
  SignalQueue signals;
  std::map<pid_t, const Run*> running;
  std::map<pid_t, std::chrono::steady_clock::time_point> started;
  std::size_t next = 0;
  bool stopping = false;
  while (next < todo.size() || !running.empty()) {
    while (!stopping && next < todo.size() && static_cast<int>(running.size()) < jobs) {
      const Run& run = todo[next++];
      const pid_t pid = start(run, programs.of(run.program), signals.old_mask());
      if (pid < 0) {
        record_exit(run.directory, "127");
        progress.finished(run, false, running.size());
        continue;
      }
      running[pid] = &run;
      started[pid] = std::chrono::steady_clock::now();
      progress.started(running.size());
    }
    if (stopping && running.empty()) break;
    if (signals.wait_stop(500) && !stopping) {
      stopping = true;
      for (const auto& [pid, run] : running) kill(pid, SIGTERM);
    }
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      const auto it = running.find(pid);
      if (it == running.end()) continue;
      const Run& run = *it->second;
      running.erase(it);
      progress.add_run_seconds(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started[pid]).count());
      started.erase(pid);
      // A run stopped by us stays pending, so that the next call runs it again.
      if (stopping && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) continue;
      record_exit(run.directory, status_text(status));
      progress.finished(run, run_state(run) == RunState::kComplete, running.size());
    }
    if (!stopping) progress.started(running.size());
  }
  return stopping ? EngineResult::kInterrupted : EngineResult::kFinished;
}

}  // namespace orvane::sweep
