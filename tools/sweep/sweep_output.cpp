/*
 * Prepares and guards a sweep's output directory and lists its runs. OutputLock is taken first and
 * creates OUT. claim_output then compares sweep.plan with the text of sweep_identity, so a rerun
 * of the same plan and base files resumes and any other is refused. list_runs expands the plan
 * into one Run per scenario, replicate and program, and write_task_list writes that order to
 * tasks.tsv. replace_results builds results/ aside and swaps it in whole.
 */
#include "sweep_output.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_io.hpp"
#include "numerics/random_source.hpp"

namespace orvane::sweep {

// The constants are the 64-bit FNV-1a offset basis and prime; each byte is XORed in, then
// multiplied. Inputs of different sizes always give different texts, since the size leads the
// text.
std::string content_fingerprint(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return std::to_string(bytes.size()) + " bytes, fnv1a " + text;
}

namespace {

constexpr const char* kResultsPrefix = ".results-";

}  // namespace

std::uint64_t replicate_spacing(int replicates) {
  // The draws use bits 16 to 30 of the state, which repeat every 2^31 steps: that is the cycle to cut.
  return (std::uint64_t{1} << 31) / static_cast<std::uint64_t>(replicates);
}

// Example with 3 replicates: spacing is 2^31/3 = 715827882, so replicates 1 and 2 get that.
// Replicate 3 gets 2^31 - 2*715827882 = 715827884, the remainder the division dropped, which
// closes the cycle.
std::uint64_t replicate_room(int replicates, int replicate) {
  const std::uint64_t cycle = std::uint64_t{1} << 31;
  if (replicates <= 1) return cycle;
  const std::uint64_t spacing = replicate_spacing(replicates);
  if (replicate < replicates) return spacing;
  return cycle - static_cast<std::uint64_t>(replicates - 1) * spacing;
}

const char* program_name(Variant program) {
  return program == Variant::kIntervention ? "orvane_itv" : "orvane_bas";
}

std::vector<Run> list_runs(const SweepSetup& setup, const BaseInputs& base) {
  std::vector<Run> runs;
  for (std::size_t s = 0; s < setup.plan.scenarios.size(); ++s) {
    const Scenario& scenario = setup.plan.scenarios[s];
    const std::uint32_t first_seed = scenario_seed(base, setup.plan, scenario);
    for (int k = 1; k <= setup.replicates; ++k) {
      for (Variant program : setup.programs) {
        Run run;
        run.name = scenario.name;
        // Suffixes appear only when needed. Scenario x with 2 replicates and programs listing
        // baseline first gives x-r1-bas, x-r1-itv, x-r2-bas, x-r2-itv; one replicate and one
        // program leave just x.
        if (setup.replicates > 1) run.name += "-r" + std::to_string(k);
        if (setup.programs.size() > 1) run.name += program == Variant::kBaseline ? "-bas" : "-itv";
        run.scenario = s;
        run.replicate = setup.replicates > 1 ? k : 0;
        run.program = program;
        // Replicate k starts (k-1) spacings after the scenario's own seed, so replicate 1 keeps
        // that seed. The value does not depend on the program, so every program of one replicate
        // gets the same seed.
        if (setup.replicates > 1)
          run.seed = lcg_advance(first_seed,
                                 static_cast<std::uint64_t>(k - 1) * replicate_spacing(setup.replicates));
        run.directory = setup.out / "runs" / run.name;
        runs.push_back(std::move(run));
      }
    }
  }
  return runs;
}

// claim_output compares this text byte for byte with sweep.plan, so any change to its layout makes
// every existing output directory refuse a rerun.
std::string sweep_identity(const SweepSetup& setup, const std::string& population_bytes,
                           const BaseInputs& base) {
  std::string text = "orvane_sweep plan\nprograms";
  for (Variant p : setup.programs) text += std::string("\t") + program_name(p);
  text += "\nreplicates\t" + std::to_string(setup.replicates) + "\n";
  text += "pop.dat\t" + content_fingerprint(population_bytes) + "\n";
  text += "baseline.txt\t" + content_fingerprint(base.baseline_text) + "\n";
  text += "intervention.txt\t" + content_fingerprint(base.intervention_text) + "\n\nscenario";
  for (const std::string& k : setup.plan.keywords) text += "\t" + k;
  text += "\n";
  for (const Scenario& s : setup.plan.scenarios) {
    text += s.name;
    for (const std::string& c : s.cells) text += "\t" + c;
    text += "\n";
  }
  return text;
}

OutputLock::OutputLock(const fs::path& out) {
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec && !fs::is_directory(out)) throw PlanError(out.string() + ": cannot be created: " + ec.message());
  // The lock is on the directory itself, so it exists before anything inside; the engines' helper
  // processes inherit it and hold it until their programs have ended.
  fd_ = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    throw PlanError(errno == ENOTDIR ? out.string() + ": exists and is not a directory"
                                     : system_error(out, "cannot be opened"));
  }
  // LOCK_NB makes a held lock fail at once instead of waiting. The descriptor is closed here
  // because a constructor that throws never reaches the destructor.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    fd_ = -1;
    throw PlanError(
        out.string() +
        ": another orvane_sweep is working in this directory (or its programs are still stopping)");
  }
}

OutputLock::~OutputLock() {
  if (fd_ >= 0) close(fd_);
}

// Expects OutputLock to have created OUT already. A matching sweep.plan returns without writing
// anything, so a rerun of the same sweep carries on in place. sweep.plan is written only after
// runs/ exists.
void claim_output(const fs::path& out, const std::string& identity) {
  const fs::path stamp = out / "sweep.plan";
  std::error_code ec;
  if (!fs::is_empty(out, ec)) {
    if (!fs::is_regular_file(stamp, ec)) {
      throw PlanError(out.string() + ": not empty and holds no sweep; choose an empty or new directory");
    }
    if (read_text(stamp) != identity) {
      throw PlanError(out.string() + ": holds a sweep of another plan or other base files (" +
                      stamp.string() + "); choose another directory");
    }
    return;
  }
  fs::create_directories(out / "runs", ec);
  if (ec) throw PlanError((out / "runs").string() + ": cannot be created: " + ec.message());
  write_text(stamp, identity);
}

fs::path task_list_path(const fs::path& out) {
  return out / "tasks.tsv";
}

void write_task_list(const fs::path& out, const std::vector<Run>& runs, const fs::path& bas,
                     const fs::path& itv) {
  std::string text;
  for (const Run& run : runs) {
    text += (run.program == Variant::kIntervention ? itv : bas).string() + "\t" +
            fs::absolute(run.directory).string() + "\n";
  }
  write_text(task_list_path(out), text);
}

void replace_results(const fs::path& out, const std::function<void(const fs::path&)>& build) {
  std::error_code ec;
  // What a gather that was killed left behind.
  for (const auto& entry : fs::directory_iterator(out, ec)) {
    // The prefix also matches the -old directory of an interrupted fallback below, since that name
    // begins with the same prefix.
    if (entry.path().filename().string().rfind(kResultsPrefix, 0) == 0) fs::remove_all(entry.path(), ec);
  }
  std::string pattern = (out / kResultsPrefix).string() + "XXXXXX";
  if (!mkdtemp(pattern.data())) throw PlanError(system_error(out, "cannot hold the new results"));
  const fs::path fresh = pattern;
  const fs::path results = out / "results";
  try {
    // mkdtemp creates the directory for its owner alone; this widens it to 0755 so the results can
    // be read by group and others.
    fs::permissions(fresh, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    build(fresh);
    if (fs::exists(results, ec)) {
      // One step where the file system can swap two names; otherwise the old results step aside first.
      if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, results.c_str(), RENAME_EXCHANGE) != 0) {
        // The exchange failed, for instance where RENAME_EXCHANGE is not supported. The old
        // results move to a -old name and the new ones take their place; if that second rename
        // fails, the old name is moved back before throwing.
        const fs::path old = fresh.string() + "-old";
        if (rename(results.c_str(), old.c_str()) != 0)
          throw PlanError(system_error(results, "cannot be replaced"));
        if (rename(fresh.c_str(), results.c_str()) != 0) {
          const std::string message = system_error(results, "cannot be replaced");
          rename(old.c_str(), results.c_str());
          throw PlanError(message);
        }
        fs::remove_all(old, ec);
        return;
      }
      fs::remove_all(fresh, ec);  // now the old results
      return;
    }
    if (rename(fresh.c_str(), results.c_str()) != 0)
      throw PlanError(system_error(results, "cannot be created"));
  } catch (...) {
    fs::remove_all(fresh, ec);
    throw;
  }
}

}  // namespace orvane::sweep
