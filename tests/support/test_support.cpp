/*
 * Provides the helpers the tests share: scratch directories made with mkdtemp and removed with
 * their contents, whole-file reads and writes, and two ways to run the model on a work folder
 * whose inputs install_inputs has placed in work/Orvane. run_in_process calls run_program with
 * temporary files as its streams and reads them back once it returns. run_command forks and execs
 * a binary whose standard streams go to files in its own scratch directory, waits for it
 * (interrupting it with SIGINT after an optional deadline) and reads those files.
 * small_parameter_file, parameters_from and community_from turn keyword and population text into
 * model objects.
 */
#include "support/test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/keyword_reader.hpp"
#include "config/text_stream.hpp"
#include "driver/program.hpp"

namespace orvane::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // mkdtemp replaces the trailing X characters in place, so it needs the string's writable buffer.
  std::string pattern = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Owner permissions are restored on the directory first so removal still works if a test took
  // them away; both calls take an error_code, so the destructor never throws.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  // Truncation makes the file hold exactly `bytes`, whatever it held before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

fs::path test_data_dir() {
  return ORVANE_TEST_DATA;
}

fs::path example_inputs() {
  return test_data_dir() / ".." / "examples" / "town" / "Orvane";
}

void install_inputs(const fs::path& fixture, const fs::path& work) {
  fs::create_directories(work / "Orvane");
  // Only fixture files that exist are copied; an input the fixture lacks keeps whatever
  // work/Orvane already held.
  for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"})
    if (fs::exists(fixture / name))
      fs::copy_file(fixture / name, work / "Orvane" / name, fs::copy_options::overwrite_existing);
}

namespace {

std::string drain(std::FILE* f) {
  // Flushing before rewinding puts the program's buffered output into the file before it is read
  // back; the stream is closed afterwards, so each FILE can be drained only once.
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
  std::fclose(f);
  return s;
}

}  // namespace

ProgramRun run_in_process(Variant variant, const fs::path& work) {
  ProgramSetup setup;
  setup.variant = variant;
  setup.input_dir = (work / "Orvane").string();
  setup.output_dir = work.string();
  setup.out = std::tmpfile();
  setup.err = std::tmpfile();
  ProgramRun run;
  // run_program writes through setup.out and setup.err; they are read back only after it returns.
  run.status = run_program(setup);
  run.out = drain(setup.out);
  run.err = drain(setup.err);
  return run;
}

ProgramRun run_executable(Variant variant, const fs::path& work) {
  return run_command({variant == Variant::kIntervention ? ORVANE_ITV_PATH : ORVANE_BAS_PATH}, work);
}

ProgramRun run_command(const std::vector<std::string>& argv, const fs::path& cwd, long stop_after_ms) {
  ScratchDir capture;
  const fs::path out_path = capture / "out";
  const fs::path err_path = capture / "err";
  std::vector<char*> args;
  // execv takes non-const char pointers; the strings in `argv` outlive the exec, so pointing into
  // them is enough.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // In the child, a failure to open or redirect the streams or to change directory exits with
    // 127, the same status as a failed execv; _exit skips the parent's exit handlers and stdio
    // buffers copied by fork.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ProgramRun run;
  int raw = 0;
  struct rusage usage {};
  // With a deadline, the child is polled every 10 ms without blocking (wait4 returns 0 while it
  // runs); once the deadline passes it gets SIGINT and a blocking wait collects it.
  if (stop_after_ms > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stop_after_ms);
    while (::wait4(child, &raw, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGINT);
        ::wait4(child, &raw, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    ::wait4(child, &raw, 0, &usage);
  }
  // A child ended by a signal, such as an unhandled SIGINT, reports -1 rather than an exit code.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // The peak comes from the resource usage the wait collected.
  run.peak_kib = usage.ru_maxrss;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // The listing is not recursive, so subfolders such as Orvane/ are left out.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
  return files;
}

std::string small_parameter_file(const std::string& extra) {
  std::string text =
      "#seed\n7\n#title\nTest town\n#simulations\n1\n"
      "#latent-period-prob-in-differenet-day\n0.3 0.5 0.2\n"
      "#infectious-period-prob-in-differenet-day\n0.3 0.4 0.2 0.1\n"
      "#hospitalization-given-illness\n0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1\n"
      "#death-given-illness\n0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05\n"
      "#initial-infectives\n2\n#theta\n0.5\n#phi\n0.5\n"
      "#close-schools-length\n14\n#illness-incidence-to-close-schools\n2\n"
      "#infec-days-before-withdraw\n1\n#show-illness-fraction\n0.6\n"
      "#infectiousness-factor-when-not-ill\n0.5\n#withdrawn-home-contact-duration-percentage\n0.5\n"
      "#daycare-contact-rate\n5 0\n#elementary-school-contact-rate\n5 0\n#middle-school-contact-rate\n5 0\n"
      "#high-school-contact-rate\n5 0\n#workplace-contact-rate\n4 0\n#nursing-contact-rate\n3 3\n"
      "#nurs-work-contact-rate\n2 2\n#nurs-fam-contact-rate\n1 1\n#hosp-fam-contact-rate\n1 1\n"
      "#daycare-duration\n4\n#elementary-school-duration\n4\n#middle-school-duration\n4\n#high-school-"
      "duration\n4\n"
      "#workplace-duration\n4\n#nursing-duration\n4 4\n#nurs-work-duration\n4 4\n#nurs-fam-duration\n2 2\n"
      "#hosp-fam-duration\n1 1\n";
  // Contact keywords cover only pairs with i <= j (10 pairs), while the trans-prob keywords below
  // cover all 16 ordered pairs.
  for (int i = 1; i <= 4; ++i)
    for (int j = i; j <= 4; ++j) {
      const std::string ij = std::to_string(i) + "-" + std::to_string(j);
      text += "#household-contact-rate-" + ij + "\n1 1\n";
      text += "#community-contact-rate-" + ij + "\n2 1\n";
      text += "#household-duration-" + ij + "\n6 8\n";
      text += "#community-duration-" + ij + "\n1 1\n";
    }
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      text += "#trans-prob-" + std::to_string(i) + "-" + std::to_string(j) + "\n0.05\n";
  // Every class gets 0.2; `extra` comes after, so a test can override any of these.
  for (int c = 1; c <= 4; ++c) text += "#vaccination-probability-" + std::to_string(c) + "\n0.2\n";
  return text + extra;
}

Parameters parameters_from(const std::string& text) {
  Parameters p;
  read_keyword_file(text_mode(text), baseline_keyword_table(), p);
  // Adjustment runs after reading, so tests see the parameters in the same adjusted form the
  // program uses.
  adjust_parameters(p);
  return p;
}

Community community_from(const std::string& population, const Parameters& params, std::uint32_t seed) {
  RandomSource rng;
  rng.seed(seed);
  return build_population(population, params, rng, "pop.dat");
}

}  // namespace orvane::testing
