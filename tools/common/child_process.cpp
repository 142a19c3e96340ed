/*
 * Runs a program in a child process with stdin on /dev/null and both stdout and stderr sent into
 * one pipe. The parent gathers all the output, waits for the child, and records the exit code,
 * mapping a signal to 128 plus its number. last_line picks the final line of text once trailing
 * blanks are removed.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane::tools {

ProgramResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& directory) {
  ProgramResult result;
  // An empty argv returns a default ProgramResult without starting anything.
  if (argv.empty()) return result;
  int pipe_fds[2];
  // O_CLOEXEC closes the original pipe descriptors at exec. The dup2 copies on 1 and 2 do not
  // carry the flag, so those stay open in the program.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string dir = directory.string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    // An empty directory leaves the child in the parent's current directory.
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      const char* message = "cannot enter the working directory\n";
      if (write(2, message, std::strlen(message)) < 0) _exit(127);
      _exit(127);
    }
    execvp(args[0], args.data());
    const std::string message = std::string("cannot start ") + args[0] + ": " + std::strerror(errno) + "\n";
    if (write(2, message.data(), message.size()) < 0) _exit(127);
    _exit(127);
  }
  // The parent must close its write end before reading; otherwise read would never reach end of
  // file.
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    return result;
  }
  char buffer[4096];
  ssize_t n;
  // Reads until end of file, retrying on EINTR. Any other error ends reading with the output
  // gathered so far.
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // On any other waitpid error, the result is returned without an exit code being set.
    if (errno != EINTR) return result;
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // 127 with our own message: the program could not be started at all.
  result.started = !(result.exit_code == 127 && result.output.rfind("cannot start ", 0) == 0);
  return result;
}

// Trailing newlines, carriage returns and spaces are dropped first, so "a\nb \n" gives "b". Text
// with no newline is returned whole.
std::string last_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  const auto newline = text.rfind('\n');
  return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

}  // namespace orvane::tools
