#include "local_engine.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "file_io.hpp"
#include "signal_queue.hpp"

namespace orvane::sweep {
namespace {

/// Seconds a stopped program has to end before its process group is killed.
constexpr int kStopGraceSeconds = 10;

void write_message(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) < 0) return;
}

/// The guard: leads the run's process group, starts the program in it and waits. When the sweep stops it
/// or dies (the parent-death signal), it stops the whole group, wrappers and their children included;
/// then it ends as its program ended.
[[noreturn]] void guard(const std::string& program, const std::string& directory, int out, int err,
                        const sigset_t& program_mask, pid_t sweep) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != sweep) _exit(128 + SIGTERM);
  setpgid(0, 0);
  sigset_t waited;
  sigemptyset(&waited);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&waited, s);
  sigprocmask(SIG_BLOCK, &waited, nullptr);
  const pid_t child = fork();
  if (child == 0) {
    sigprocmask(SIG_SETMASK, &program_mask, nullptr);
    dup2(out, 1);
    dup2(err, 2);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    if (chdir(directory.c_str()) != 0) {
      write_message(2, "cannot enter " + directory + ": " + std::strerror(errno) + "\n");
      _exit(127);
    }
    char steps_option[] = "--steps";
    char steps_file[] = "steps.txt";
    char* argv[] = {const_cast<char*>(program.c_str()), steps_option, steps_file, nullptr};
    execv(program.c_str(), argv);
    write_message(2, "cannot start " + program + ": " + std::strerror(errno) + "\n");
    _exit(127);
  }
  close(out);
  close(err);
  if (child < 0) _exit(127);
  bool stopping = false;
  while (true) {
    const int signal = sigwaitinfo(&waited, nullptr);
    if (signal == SIGCHLD) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) != child) continue;
      // Whatever the program left running in its group ends with it.
      kill(-getpid(), SIGTERM);
      if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
      const int by = WTERMSIG(status);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      ::signal(by, SIG_DFL);
      sigset_t just;
      sigemptyset(&just);
      sigaddset(&just, by);
      sigprocmask(SIG_UNBLOCK, &just, nullptr);
      raise(by);
      _exit(128 + by);
    }
    if (signal > 0 && !stopping) {
      stopping = true;
      kill(-getpid(), SIGTERM);
    }
  }
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return std::to_string(WEXITSTATUS(status));
  return "signal " + std::to_string(WTERMSIG(status));
}

/// A file of the run's output, opened by the sweep so that a failure has its reason.
int open_output(const fs::path& path, std::string& problem) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) problem = system_error(path, "cannot be created");
  return fd;
}

struct Running {
  const Run* run = nullptr;
  std::chrono::steady_clock::time_point started;
};

}  // namespace

EngineOutcome LocalEngine::run(const std::vector<Run>& todo, Progress& progress) {
  SignalQueue signals;
  EngineOutcome outcome;
  std::map<pid_t, Running> running;
  std::size_t next = 0;
  bool stopping = false;
  std::chrono::steady_clock::time_point stop_time;
  bool killed = false;
  const pid_t sweep = getpid();
  auto fail = [&](const Run& run, const std::string& reason) {
    outcome.unrecorded[run.name] = reason;
    progress.finished(run, false, running.size());
  };
  while (next < todo.size() || !running.empty()) {
    while (!stopping && next < todo.size() && static_cast<int>(running.size()) < jobs_) {
      const Run& run = todo[next++];
      std::string problem;
      const int out = open_output(run.directory / kStdoutFile, problem);
      const int err = out < 0 ? -1 : open_output(run.directory / kStderrFile, problem);
      if (out < 0 || err < 0) {
        if (out >= 0) close(out);
        fail(run, problem);
        continue;
      }
      const pid_t pid = fork();
      if (pid == 0)
        guard(programs_.of(run.program).string(), run.directory.string(), out, err, signals.old_mask(),
              sweep);
      close(out);
      close(err);
      if (pid < 0) {
        fail(run, std::string("cannot start a process: ") + std::strerror(errno));
        continue;
      }
      setpgid(pid, pid);  // as the guard does, so that a stop right now reaches the group
      running[pid] = {&run, std::chrono::steady_clock::now()};
      progress.started(running.size());
    }
    if (stopping && running.empty()) break;
    if (signals.wait_stop(500) && !stopping) {
      stopping = true;
      stop_time = std::chrono::steady_clock::now();
      for (const auto& [pid, r] : running) kill(-pid, SIGTERM);
    }
    if (stopping && !killed &&
        std::chrono::steady_clock::now() - stop_time > std::chrono::seconds(kStopGraceSeconds)) {
      killed = true;
      for (const auto& [pid, r] : running) kill(-pid, SIGKILL);
    }
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      const auto it = running.find(pid);
      if (it == running.end()) continue;
      const Run& run = *it->second.run;
      progress.add_run_seconds(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - it->second.started).count());
      running.erase(it);
      // A run stopped by us stays pending, so that the next call runs it again.
      if (stopping && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) continue;
      if (const auto problem = record_exit(run.directory, status_text(status))) {
        fail(run, *problem);
        continue;
      }
      progress.finished(run, run_outcome(run) == RunOutcome::kComplete, running.size());
    }
    if (!stopping) progress.started(running.size());
  }
  if (stopping) outcome.status = EngineOutcome::Status::kInterrupted;
  return outcome;
}

}  // namespace orvane::sweep
