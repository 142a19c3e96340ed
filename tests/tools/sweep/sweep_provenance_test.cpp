// What the results were made with: SHA-256 against published vectors and sha256sum, provenance.txt, a
// resume refused when the programs were rebuilt mid-sweep, the runs' generator steps and the warning
// when a replicate ran into the next one's draws, and outcome.out removed after the gather.

#include <gtest/gtest.h>

#include <cstdio>

#include "sha256.hpp"
#include "sweep_test_support.hpp"

namespace orvane::sweep::testing {
namespace {

/// `text` as one single-quoted shell word.
std::string quoted(const std::string& text) {
  // Each single quote inside becomes '\'' (close the word, an escaped quote, reopen), so it's
  // comes out as 'it'\''s' and the shell reads it back as one word with no expansion.
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

/// What a command prints, through the shell (the test's own independent tools: sha256sum).
std::string output_of(const std::string& command) {
  std::string text;
  // Only the command's standard output is read; callers that need errors in the text add 2>&1
  // themselves, as the checksum check below does.
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot be started yields an empty string, which then fails the caller's
  // comparison instead of aborting the test.
  if (!pipe) return text;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  // pclose waits for the command to end; its exit status is dropped because the tests compare only
  // the printed text.
  pclose(pipe);
  return text;
}

// Three independent hashes must agree for every input: the tool's in-memory hash, its file hash
// and sha256sum.
TEST(Sha256, MatchesPublishedVectors) {
  // An empty expected digest means no published value: those inputs are checked only for
  // agreement. With 55 bytes, the 0x80 byte and the 8 length bytes fill exactly 64; at 56 a second
  // block is needed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55, 56 and 64 bytes: the padding that fits one block, that needs two, and a whole block.
      {std::string(55, 'x'), ""},
      {std::string(56, 'x'), ""},
      {std::string(64, 'x'), ""},
  };
  ScratchDir dir;
  for (const auto& [text, digest] : cases) {
    // The trace shows the length, not the text, so the million-byte case does not flood a failure
    // message.
    SCOPED_TRACE(text.size());
    const std::string mine = tools::sha256_hex(text);
    if (!digest.empty()) {
      EXPECT_EQ(mine, digest);
    }
    // One file is rewritten for each case, so every check reads the bytes of the current case.
    const fs::path file = dir / "bytes";
    write_file(file, text);
    EXPECT_EQ(tools::sha256_of_file(file), mine);
    // sha256sum prints the 64 hex digits, then the file name; substr keeps the digits.
    EXPECT_EQ(output_of("sha256sum '" + file.string() + "'").substr(0, 64), mine);
  }
  // A file that does not exist gives an empty result rather than the digest of nothing.
  EXPECT_FALSE(tools::sha256_of_file(dir / "missing"));
}

TEST(SweepProvenance, SaysWhatTheResultsWereMadeWith) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  // The quote and $(x) in the name force the recorded command line and the checksum command to
  // quote it correctly.
  const fs::path plan = dir / "plan it's $(x).tsv";
  write_file(plan, "scenario\tseed\na\t1\nb\t2\n");
  const SweepCall s = sweep(
      {"--base", base, "--out", dir / "out", "--plan", plan, "--no-charts", "--program", "both"}, dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  const std::string text = read_file(dir / "out" / "results" / "provenance.txt");
  // quoted() is needed here because the plan's name holds a single quote.
  const auto sum = [](const fs::path& path) {
    return output_of("sha256sum " + quoted(path.string())).substr(0, 64);
  };
  // Each program line holds the name, the first line of --version, the checksum and the canonical
  // path, separated by tabs.
  for (const auto& [name, path] : {std::pair<std::string, std::string>{"orvane_bas", ORVANE_BAS_PROGRAM},
                                   {"orvane_itv", ORVANE_ITV_PROGRAM}}) {
    const std::string version = lines_of(output_of("'" + path + "' --version"))[0];
    const std::string line =
        "program\t" + name + "\t" + version + "\t" + sum(path) + "\t" + fs::canonical(path).string() + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // The plan is recorded under the path as given, not a canonical one.
  EXPECT_NE(text.find("plan\t" + sum(plan) + "\t" + plan.string() + "\n"), std::string::npos) << text;
  for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"}) {
    const std::string line =
        std::string("base\t") + name + "\t" + sum(base / name) + "\t" + (base / name).string();
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // ORVANE_SWEEP_PROGRAM is pasted in by literal concatenation, so it must expand to a string
  // literal.
  EXPECT_NE(text.find("command\t" ORVANE_SWEEP_PROGRAM " --programs "), std::string::npos) << text;
  // The command line can be pasted back: the plan's name is one quoted word.
  EXPECT_NE(text.find(" --plan '" + dir.path().string() + "/plan it'"), std::string::npos) << text;
  EXPECT_NE(text.find("orvane_sweep\torvane_sweep "), std::string::npos) << text;
  EXPECT_NE(text.find("streams\tno run "), std::string::npos) << text;
  // The programs' checksums kept in OUT are what sha256sum checks.
  EXPECT_EQ(output_of("cd '" + (dir / "out").string() + "' && sha256sum -c --quiet programs.sha256 2>&1"),
            "");
}

/// A directory of wrappers that run the real programs, then `after` in the run's directory.
fs::path wrapped_programs(const fs::path& dir, const std::string& after) {
  fs::create_directories(dir);
  for (const auto& [name, real] : {std::pair<std::string, std::string>{"orvane_bas", ORVANE_BAS_PROGRAM},
                                   {"orvane_itv", ORVANE_ITV_PROGRAM}}) {
    // The wrapper keeps the real program's status and exits with it after running `after`, so the
    // sweep sees the program's own result.
    write_file(dir / name, "#!/bin/bash\n'" + real + "' \"$@\"\nstatus=$?\n" + after + "\nexit $status\n");
    // owner_all makes the script executable by the test's user.
    fs::permissions(dir / name, fs::perms::owner_all);
  }
  return dir;
}

TEST(SweepProvenance, AResumeWithRebuiltProgramsIsRefused) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  // Plain wrappers let the test change a program file's checksum without changing what it does.
  const fs::path programs = wrapped_programs(dir / "bin", "");
  const std::vector<std::string> args = {"--base", base,         "--out",      dir / "out",
                                         "--vary", "seed=1,2,3", "--no-charts"};
  const SweepCall first = sweep_with(programs, args, dir.path(), [](pid_t) {});
  ASSERT_EQ(first.status, 0) << first.err;
  const auto results = files_in(dir / "out" / "results");
  // One run left to do, and the program "rebuilt".
  fs::remove(dir / "out" / "runs" / "2" / "exit-status");
  // An appended shell comment changes the checksum only.
  std::ofstream(programs / "orvane_itv", std::ios::app) << "# rebuilt\n";
  const SweepCall resumed = sweep_with(programs, args, dir.path(), [](pid_t) {});
  EXPECT_EQ(resumed.status, 1) << resumed.err;
  EXPECT_EQ(lines_of(resumed.err).size(), 1u) << resumed.err;
  EXPECT_NE(resumed.err.find("orvane_itv"), std::string::npos) << resumed.err;
  EXPECT_NE(resumed.err.find("not the program file this sweep's runs were made with"), std::string::npos)
      << resumed.err;
  // The refusal comes before any run starts, so run 2 is still not done.
  EXPECT_FALSE(fs::exists(dir / "out" / "runs" / "2" / "exit-status")) << "the run was run";
  EXPECT_EQ(files_in(dir / "out" / "results"), results);

  // Before any run has ended, other programs are simply the sweep's programs from then on.
  const fs::path fresh = dir / "fresh";
  const std::vector<std::string> other = {"--base", base,       "--out",      fresh / "out",
                                          "--vary", "seed=1,2", "--no-charts"};
  // These programs exit 0 but write no reports, so every run fails and the sweep ends with status
  // 1.
  const fs::path empty_handed = fake_programs(fresh / "bin", "exit 0\n");
  ASSERT_EQ(sweep_with(empty_handed, other, dir.path(), [](pid_t) {}).status, 1);  // no reports: failed
  // With both exit-status files gone, no run has ended, so the real programs are accepted on the
  // resume.
  for (const char* run : {"1", "2"}) fs::remove(fresh / "out" / "runs" / run / "exit-status");
  const SweepCall real = sweep(other, dir.path());
  EXPECT_EQ(real.status, 0) << real.err;
}

TEST(SweepStreams, AReplicateThatRunsIntoTheNextIsReported) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  // Three replicates: 715827882 steps between starts, and the last has 715827884 before the first's.
  const auto sweep_steps = [&](const std::string& steps, const fs::path& out) {
    // With steps given, the wrapper overwrites the steps.txt the real program wrote in the run's
    // directory. Empty steps leave the program's own count in place.
    const fs::path programs =
        wrapped_programs(dir / ("bin-" + steps), steps.empty() ? "" : "echo " + steps + " >steps.txt");
    return sweep_with(
        programs, {"--base", base, "--out", out, "--replicates", "3", "--vary", "seed=7,8", "--no-charts"},
        dir.path(), [](pid_t) {});
  };
  const SweepCall real = sweep_steps("", dir / "real");
  ASSERT_EQ(real.status, 0) << real.err;
  EXPECT_EQ(real.err.find("warning"), std::string::npos) << real.err;
  for (const Row& r : read_table(dir / "real" / "results" / "runs.tsv")) {
    EXPECT_EQ(r.at("outcome"), "complete");
    // More than 100000 only shows that a real count was recorded.
    EXPECT_GT(std::stoull(r.at("steps")), 100000u);
    EXPECT_EQ(r.at("into_next_replicate"), "no");
  }
  for (const Row& r : read_table(dir / "real" / "results" / "simulations.tsv")) {
    // Each simulation's run_steps must equal the first line of steps.txt in the directory named
    // scenario-rREPLICATE.
    EXPECT_EQ(r.at("run_steps"),
              lines_of(read_file(dir / "real" / "runs" / (r.at("scenario") + "-r" + r.at("replicate")) /
                                 "steps.txt"))[0]);
  }
  EXPECT_NE(read_file(dir / "real" / "results" / "provenance.txt").find("streams\tno run"),
            std::string::npos);

  // 715827883 is one more than the 715827882 room of replicates 1 and 2, but less than replicate
  // 3's 715827884, so only replicates 1 and 2 overrun.
  const SweepCall over = sweep_steps("715827883", dir / "over");
  ASSERT_EQ(over.status, 0) << over.err;
  std::vector<std::string> warnings;
  for (const std::string& line : lines_of(over.err))
    if (line.find("warning") != std::string::npos) warnings.push_back(line);
  // The values of seed, 7 and 8, are the scenario names, giving two scenarios of three replicates
  // each.
  ASSERT_EQ(warnings.size(), 2u) << over.err;  // one per scenario
  EXPECT_NE(warnings[0].find("scenario 7: replicates 1 and 2 of 3 took more generator steps than lie between "
                             "replicate starts (2^31/3 = 715827882; the most, 715827883, by replicate 1)"),
            std::string::npos)
      << warnings[0];
  const auto runs = read_table(dir / "over" / "results" / "runs.tsv");
  ASSERT_EQ(runs.size(), 6u);
  for (const Row& r : runs) {
    EXPECT_EQ(r.at("steps_room"), r.at("replicate") == "3" ? "715827884" : "715827882");
    EXPECT_EQ(r.at("into_next_replicate"), r.at("replicate") == "3" ? "no" : "yes");
  }
  EXPECT_NE(read_file(dir / "over" / "results" / "provenance.txt")
                .find("streams\twarning: scenario 8: replicates 1 and 2"),
            std::string::npos);
}

// With --keep-outcome no, each run's outcome.out is deleted and an outcome.out.removed file takes
// its place.
TEST(SweepDisk, KeepOutcomeNoRemovesOutcomeOutAndResumeStillGathers) {
  ScratchDir dir;
  const fs::path base = make_base(dir.path());
  const std::vector<std::string> args = {"--base",   base,          "--out",          dir / "out", "--vary",
                                         "seed=1,2", "--no-charts", "--keep-outcome", "no"};
  const SweepCall first = sweep(args, dir.path());
  ASSERT_EQ(first.status, 0) << first.err;
  const auto results = files_in(dir / "out" / "results");
  for (const char* run : {"1", "2"}) {
    EXPECT_FALSE(fs::exists(dir / "out" / "runs" / run / "outcome.out")) << run;
    EXPECT_TRUE(fs::exists(dir / "out" / "runs" / run / "outcome.out.removed")) << run;
  }
  // Running the same arguments again finds every run complete. It gathers again from what remains,
  // and the results must come out the same.
  const SweepCall again = sweep(args, dir.path());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("2 of 2 runs already complete"), std::string::npos) << again.err;
  auto regathered = files_in(dir / "out" / "results");
  // Only the command line may differ; here it is the same.
  EXPECT_EQ(regathered, results);
}

}  // namespace
}  // namespace orvane::sweep::testing
