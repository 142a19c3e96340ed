// What stands in a report's place decides how it is replaced: a regular file is replaced whole, a
// symbolic link keeps pointing where it did while its target is replaced, and a pipe that is read
// is written in place. A terminal gets a live progress line that is erased at the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "driver/program.hpp"
#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

TEST(ReportPlaces, LinksStayLinksPipesAreWrittenAndPermissionsAreKept) {
  ScratchDir reference, work, elsewhere;
  install_inputs(example_inputs(), reference.path());
  install_inputs(example_inputs(), work.path());
  ASSERT_EQ(run_in_process(Variant::kBaseline, reference.path()).status, 0);
  const auto expected = files_in(reference.path());

  const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
  write_file(elsewhere / "summary-kept-here.out", "old");
  fs::permissions(elsewhere / "summary-kept-here.out", owner_only);
  fs::create_symlink(elsewhere / "summary-kept-here.out", work / "summary.out");
  // Writable by all: more than a new file gets under the usual umask.
  write_file(work / "dayreport.out", "old");
  fs::permissions(work / "dayreport.out",
                  fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  write_file(work / "simdata.out", "old");
  fs::permissions(work / "simdata.out", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(::mkfifo((work / "outcome.out").c_str(), 0600), 0);
  // A reader that is there before the run starts; our own write end keeps it from an early end.
  const int read_end = ::open((work / "outcome.out").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(read_end, 0);
  const int keep_open = ::open((work / "outcome.out").c_str(), O_WRONLY);
  ASSERT_GE(keep_open, 0);
  ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) & ~O_NONBLOCK);
  std::string piped;
  std::thread reader([&] {
    char buffer[1 << 14];
    for (ssize_t n; (n = ::read(read_end, buffer, sizeof buffer)) > 0;)
      piped.append(buffer, static_cast<std::size_t>(n));
  });

  const ProgramRun run = run_in_process(Variant::kBaseline, work.path());
  ::close(keep_open);
  reader.join();
  ::close(read_end);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work / "summary.out")));
  EXPECT_EQ(read_file(elsewhere / "summary-kept-here.out"), expected.at("summary.out"));
  EXPECT_EQ(fs::status(elsewhere / "summary-kept-here.out").permissions() & fs::perms::all, owner_only);
  EXPECT_EQ(fs::status(work / "dayreport.out").permissions() & fs::perms::all,
            fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  EXPECT_EQ(read_file(work / "simdata.out"), expected.at("simdata.out"));
  EXPECT_EQ(fs::status(work / "simdata.out").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_fifo(fs::status(work / "outcome.out")));
  EXPECT_TRUE(piped == expected.at("outcome.out"));
  for (const auto& entry : fs::directory_iterator(elsewhere.path()))
    EXPECT_FALSE(entry.path().string().ends_with(".partial")) << entry.path();
}

TEST(LiveProgress, OneLineRewrittenEveryDayAndErasedAtTheEnd) {
  ScratchDir work;
  install_inputs(example_inputs(), work.path());
  write_file(work / "Orvane" / "baseline.txt",
             read_file(example_inputs() / "baseline.txt") + "\n#simulations\n2\n");
  ProgramSetup setup;
  setup.input_dir = (work / "Orvane").string();
  setup.output_dir = work.path().string();
  setup.out = std::tmpfile();
  setup.err = std::tmpfile();
  setup.live = setup.err;
  ASSERT_EQ(run_program(setup), 0);
  std::rewind(setup.err);
  std::string live;
  for (int c; (c = std::fgetc(setup.err)) != EOF;) live.push_back(static_cast<char>(c));
  std::fclose(setup.out);
  std::fclose(setup.err);
  EXPECT_NE(live.find("\rsimulation 1 of 2, day 1 of 84"), std::string::npos);
  EXPECT_NE(live.find("\rsimulation 2 of 2, day 84 of 84"), std::string::npos);
  EXPECT_TRUE(live.ends_with("\r\033[K")) << "not erased";
  EXPECT_EQ(live.find('\n'), std::string::npos) << "the live line never scrolls";
}

}  // namespace
}  // namespace orvane::testing
