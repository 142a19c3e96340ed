// orvane_plot as a user runs it: tables that add up to the reports, charts, refusals.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "charts.hpp"
#include "plot_test_support.hpp"

namespace orvane::plot {
namespace {

using namespace orvane::plot::testing;

const char* const kCharts[] = {"epidemic-curve", "cumulative-infections", "weekly-hospitalizations-deaths",
                               "attack-rate-by-age-class", "attack-rate-distribution"};

// Exit status of one call, or -1 when the process did not exit normally, with its captured
// standard output and error.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Quotes `text` for /bin/sh: everything goes inside single quotes, where nothing is expanded, and
// each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string shell_word(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// Runs orvane_plot with `args`; `path` replaces PATH when given.
Outcome run_plot(const fs::path& scratch, const std::vector<std::string>& args,
                 const std::optional<std::string>& path = std::nullopt) {
  std::string command;
  // A PATH= prefix sets the search path for this one command only, leaving the test's own
  // environment untouched.
  if (path) command.append("PATH=").append(shell_word(*path)).append(" ");
  command.append(shell_word(ORVANE_PLOT_PROGRAM));
  for (const std::string& arg : args) command.append(" ").append(shell_word(arg));
  // Both streams go to fixed files in `scratch`, overwritten by each call, so the outcome holds
  // only this call's output.
  command.append(" >").append(shell_word((scratch / "stdout.txt").string()));
  command.append(" 2>").append(shell_word((scratch / "stderr.txt").string()));
  Outcome outcome;
  const int status = std::system(command.c_str());
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = read_file(scratch / "stdout.txt");
  outcome.err = read_file(scratch / "stderr.txt");
  return outcome;
}

bool have_gnuplot() {
  // An unset PATH is searched as an empty one, so gnuplot is then reported missing.
  const char* path = std::getenv("PATH");
  return find_on_path("gnuplot", path ? path : "").has_value();
}

/// The report's own per-simulation totals, read straight from the files: "Total" lines of dayreport.out
/// (infections, hospitalizations, deaths) and the nine age-group fields of each kind's "TOTAL" lines.
struct ReportTotals {
  // One entry per simulation, in file order: infections, hospitalizations and deaths from
  // dayreport.out, then the nine age groups of each kind indexed [simulation][kind][group].
  std::vector<std::array<int, 3>> totals;
  std::vector<std::array<std::array<int, 9>, 3>> by_age_group;
};

ReportTotals report_totals(const fs::path& run) {
  ReportTotals t;
  for (const std::string& line : lines_of(read_file(run / "dayreport.out"))) {
    // Only the per-simulation "Total" lines are used; their counts sit at fields 2, 4 and 6.
    if (line.rfind("Total\t", 0) != 0) continue;
    const auto f = split_tabs(line);  // "Total", "", n, "", n, "", n
    t.totals.push_back({std::stoi(f[2]), std::stoi(f[4]), std::stoi(f[6])});
  }
  // The simulation count comes from dayreport.out; an age-group file with more TOTAL lines makes
  // at() throw.
  t.by_age_group.resize(t.totals.size());
  // The kind order, illness, hospitalization, death, matches the order of the totals above.
  const char* files[] = {"dayagilln.out", "dayaghosp.out", "dayagdead.out"};
  for (int kind = 0; kind < 3; ++kind) {
    std::size_t sim = 0;
    for (const std::string& line : lines_of(read_file(run / files[kind]))) {
      if (line.rfind("TOTAL\t", 0) != 0) continue;
      const auto f = split_tabs(line);
      // Fields 2 to 10 hold age groups 1 to 9.
      for (int g = 0; g < 9; ++g) t.by_age_group.at(sim)[kind][g] = std::stoi(f[2 + g]);
      ++sim;
    }
  }
  return t;
}

// Splits a tab table into the header, returned through `header`, and rows; each row must be as
// wide as the header, and an empty file is a test failure that yields no rows and leaves `header`
// unchanged.
std::vector<std::vector<std::string>> table_rows(const fs::path& file, std::vector<std::string>& header) {
  auto lines = lines_of(read_file(file));
  EXPECT_FALSE(lines.empty()) << file;
  std::vector<std::vector<std::string>> rows;
  if (lines.empty()) return rows;
  header = split_tabs(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    rows.push_back(split_tabs(lines[i]));
    EXPECT_EQ(rows.back().size(), header.size()) << file << " line " << i + 1;
  }
  return rows;
}

// The per-day table, summed per run and simulation, must reproduce every total the report files
// give, by kind and by age group.
TEST(PlotTables, DailyAndSimulationRowsAddUpToTheReportsTotals) {
  ScratchDir scratch;
  const fs::path bas = kFixtures / "expected-bas";
  const fs::path itv = kFixtures / "expected-itv";
  const fs::path out = scratch.path() / "out";
  const Outcome o =
      run_plot(scratch.path(), {"--data-only", "--out", out.string(), bas.string(), itv.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // The path of each table written is printed on standard output, one per line.
  EXPECT_NE(o.out.find((out / "daily.tsv").string() + "\n"), std::string::npos) << o.out;

  std::vector<std::string> header;
  const auto daily = table_rows(out / "daily.tsv", header);
  // Six leading columns (run, simulation, day and the three totals) and 27 per-age columns, nine
  // groups for each of the three kinds.
  ASSERT_EQ(header.size(), 6u + 27u);
  EXPECT_EQ(header[0], "run");
  EXPECT_EQ(header[3], "infections");
  EXPECT_EQ(header[6], "infections_ag1");
  EXPECT_EQ(header[32], "deaths_ag9");

  // Sums per run and simulation; every (run, simulation, day) exactly once.
  std::map<std::pair<std::string, int>, std::array<int, 3 + 27>> sums;
  // Each (run, simulation, day) may appear once; a duplicate row would double its counts in the
  // sums.
  std::set<std::tuple<std::string, int, int>> seen;
  for (const auto& row : daily) {
    ASSERT_EQ(row.size(), 33u);
    const int sim = std::stoi(row[1]);
    const int day = std::stoi(row[2]);
    EXPECT_TRUE(day >= 1 && day <= 84) << day;
    EXPECT_TRUE(seen.insert({row[0], sim, day}).second) << row[0] << " " << sim << " " << day;
    auto& sum = sums[{row[0], sim}];
    // The 30 count columns start at index 3: three totals, then the 27 age-group columns.
    for (int c = 0; c < 30; ++c) sum[c] += std::stoi(row[3 + c]);
  }
  // 2 runs × 4 simulations × 84 days = 672 distinct rows.
  EXPECT_EQ(seen.size(), 2u * 4u * 84u);

  // A baseline run and an intervention run given together are labelled by these two names in the
  // tables.
  for (const auto& [label, run] : {std::pair{"baseline", bas}, std::pair{"intervention", itv}}) {
    const ReportTotals expected = report_totals(run);
    ASSERT_EQ(expected.totals.size(), 4u);
    for (int sim = 1; sim <= 4; ++sim) {
      SCOPED_TRACE(std::string(label) + " simulation " + std::to_string(sim));
      const auto& sum = sums.at({label, sim});
      for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(sum[kind], expected.totals[sim - 1][kind]) << "kind " << kind;
        for (int g = 0; g < 9; ++g) {
          // Column 3 + 9 × kind + g holds age group g + 1 of that kind, e.g. deaths of group 9 at
          // 3 + 18 + 8 = 29.
          EXPECT_EQ(sum[3 + 9 * kind + g], expected.by_age_group[sim - 1][kind][g])
              << "kind " << kind << " ag" << g + 1;
        }
      }
    }
  }

  // The same header vector is reused; table_rows overwrites it.
  const auto simulations = table_rows(out / "simulations.tsv", header);
  const std::vector<std::string> expected_header = {
      "run",    "simulation",          "infections",        "hospitalizations",
      "deaths", "attack_unvaccinated", "attack_vaccinated", "attack_overall",
      "days",   "school_closing"};
  EXPECT_EQ(header, expected_header);
  // Four simulations of each run, baseline rows first, then intervention.
  ASSERT_EQ(simulations.size(), 8u);
  const auto bas_totals = report_totals(bas);
  const auto simdata = lines_of(read_file(bas / "simdata.out"));
  for (int sim = 1; sim <= 4; ++sim) {
    const auto& row = simulations[sim - 1];
    EXPECT_EQ(row[0], "baseline");
    EXPECT_EQ(row[1], std::to_string(sim));
    EXPECT_EQ(row[2], std::to_string(bas_totals.totals[sim - 1][0]));
    EXPECT_EQ(row[4], std::to_string(bas_totals.totals[sim - 1][2]));
    const auto data = split_tabs(simdata[sim]);  // "%f\t%f\t%f\t%i" with the run's own six decimals
    EXPECT_EQ((std::vector<std::string>{row[5], row[6], row[7], row[8]}),
              (std::vector<std::string>{data[0], data[1], data[2], data[3]}));
    EXPECT_EQ(row[9], "NA");  // the baseline program does not report school closing
    EXPECT_EQ(simulations[4 + sim - 1][0], "intervention");
    // The intervention run reports school closing, here "yes" for each simulation.
    EXPECT_EQ(simulations[4 + sim - 1][9], "yes");
  }
}

// With one run the label comes from the program that wrote it, not from a pair of runs.
TEST(PlotTables, ASingleRunIsNamedByTheProgramThatWroteIt) {
  ScratchDir scratch;
  const fs::path out = scratch.path() / "out";
  const Outcome o =
      run_plot(scratch.path(), {"--data-only", "--out", out.string(), (kFixtures / "expected-itv").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> header;
  const auto rows = table_rows(out / "simulations.tsv", header);
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) EXPECT_EQ(row[0], "intervention");
  // 4 simulations × 84 days of one run.
  EXPECT_EQ(table_rows(out / "daily.tsv", header).size(), 4u * 84u);
}

/// Width and height from a PNG's IHDR chunk, or nothing when the bytes are not a PNG.
std::optional<std::pair<int, int>> png_size(const std::string& bytes) {
  // The eight-byte PNG signature, then the first chunk's four-byte length and its type IHDR at
  // offset 12; width and height follow at offsets 16 and 20.
  const std::string signature = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  auto be32 = [&](std::size_t at) {
    int v = 0;
    // Four bytes read most significant first; the unsigned char cast keeps bytes above 127 from
    // turning negative.
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return std::pair{be32(16), be32(20)};
}

// Each chart must come out at the size asked, in both formats, and the charts of two runs must
// differ from those of one run by showing the intervention.
TEST(PlotCharts, PngAndSvgOfTheStatedSizeThatShowTheSecondRun) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
  ScratchDir scratch;
  const fs::path one = scratch.path() / "one";
  const fs::path two = scratch.path() / "two";
  const std::string bas = (kFixtures / "expected-bas").string();
  const Outcome single = run_plot(scratch.path(), {"--out", one.string(), "--size", "640x400", bas});
  ASSERT_EQ(single.status, 0) << single.err;
  const Outcome pair = run_plot(scratch.path(), {"--size", "640x400", "--out", two.string(), bas,
                                                 (kFixtures / "expected-itv").string()});
  ASSERT_EQ(pair.status, 0) << pair.err;
  EXPECT_EQ(pair.err, "");
  // A successful draw leaves no gnuplot.log in the output directory.
  EXPECT_FALSE(fs::exists(two / "gnuplot.log"));

  for (const char* chart : kCharts) {
    SCOPED_TRACE(chart);
    // Each directory is paired with the call that wrote it, to check that call printed the path of
    // every PNG.
    for (const auto& [dir, outcome] : {std::pair{one, &single}, std::pair{two, &pair}}) {
      const fs::path png = dir / (std::string(chart) + ".png");
      EXPECT_EQ(png_size(read_file(png)), (std::pair{640, 400})) << png;
      const std::string svg = read_file(dir / (std::string(chart) + ".svg"));
      EXPECT_NE(svg.find("<svg"), std::string::npos);
      EXPECT_NE(svg.find("width=\"640\" height=\"400\""), std::string::npos);
      EXPECT_NE(svg.find("</svg>"), std::string::npos);
      EXPECT_NE(svg.find("Synthetic town, seasonal influenza"), std::string::npos);  // the run's title
      EXPECT_NE(outcome->out.find(png.string() + "\n"), std::string::npos) << "path not printed: " << png;
    }
    const std::string svg_one = read_file(one / (std::string(chart) + ".svg"));
    const std::string svg_two = read_file(two / (std::string(chart) + ".svg"));
    // The PNG of one run and of two runs must differ; the SVG checks below show the difference is
    // the second run.
    EXPECT_NE(read_file(one / (std::string(chart) + ".png")), read_file(two / (std::string(chart) + ".png")));
    EXPECT_EQ(svg_one.find("intervention"), std::string::npos);
    EXPECT_NE(svg_two.find("intervention"), std::string::npos);  // in the legend
  }
}

// Hostile text in a run's title and in its directory's name, which become chart titles, legends and
// comments of the gnuplot scripts: gnuplot draws it as text and never runs any of it.
TEST(PlotCharts, TitleAndDirectoryNamesStayText) {
  // Each text below holds shell or gnuplot syntax that would create a file named pwned if it were
  // run anywhere.
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
  const char* const texts[] = {
      "`touch pwned`",
      "$(touch pwned)",
      "Town \"A\" \\ 50% @x; system(\"touch pwned\")",
      "'; system('touch pwned'); '",
      "a\nsystem('touch pwned')",
      "100% %s @pwned",
      "two  spaces",
      "na\xC3\xAFve Z\xC3\xBCrich",
      "ends in a backslash \\",
  };
  // Every text gets its own scratch directory, so a pwned file from one case cannot be mistaken
  // for another's.
  for (const std::string text : texts) {
    SCOPED_TRACE(text);
    ScratchDir scratch;
    const fs::path fixture = copy_fixture("expected-bas", scratch.path());
    // The run directory's name carries the whole text, line end included, since a file name can
    // hold one.
    const fs::path run = scratch.path() / ("run " + text);
    fs::rename(fixture, run);
    // A title is one line of a keyword file: a line end cannot be in it, but it can be in a directory name.
    std::string title = text.substr(0, text.find('\n'));
    std::string summary = read_file(run / "summary.out");
    // 34 is the length of "Synthetic town, seasonal influenza", the fixture's title, which is
    // replaced in place.
    summary.replace(summary.find("Synthetic town, seasonal influenza"), 34, title);
    write_file(run / "summary.out", summary);
    const fs::path out = scratch.path() / ("out " + text);

    const Outcome o = run_plot(scratch.path(), {"--out", out.string(), "--size", "400x300", run.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    // The whole scratch tree is searched, run and output directories included.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path()))
      EXPECT_NE(entry.path().filename(), "pwned") << entry.path();
    for (const char* chart : kCharts) {
      const std::string svg = read_file(out / (std::string(chart) + ".svg"));
      std::string escaped = title;
      // & is replaced first so the ampersands of later entities are not escaped again; stepping
      // past each inserted entity keeps "&amp;" from being rescanned.
      for (const auto& [raw, entity] : {std::pair<std::string, std::string>{"&", "&amp;"},
                                        {"\"", "&quot;"},
                                        {"<", "&lt;"},
                                        {">", "&gt;"}}) {
        for (std::size_t at = 0; (at = escaped.find(raw, at)) != std::string::npos; at += entity.size())
          escaped.replace(at, raw.size(), entity);
      }
      // The SVG may hold the title as written or with the XML entities above.
      EXPECT_TRUE(svg.find(title) != std::string::npos || svg.find(escaped) != std::string::npos) << chart;
    }
  }
}

// Each case must end with status 1, a single line naming the problem, nothing on standard output
// and no output directory.
TEST(PlotRefusals, OneLineAndStatusOneWithoutReportsOrWithATruncatedReport) {
  ScratchDir scratch;
  const fs::path empty = scratch.path() / "empty";
  fs::create_directories(empty);
  const fs::path cut = copy_fixture("expected-bas", scratch.path());
  const std::string text = read_file(cut / "dayagilln.out");
  // Dropping the last 200 bytes leaves dayagilln.out incomplete; the error must name that file
  // even though the first run is whole.
  write_file(cut / "dayagilln.out", text.substr(0, text.size() - 200));

  const struct {
    std::vector<std::string> runs;
    std::string names;
  } cases[] = {
      {{empty.string()}, empty.string() + ": not a run directory"},
      {{(kFixtures / "expected-bas").string(), cut.string()}, (cut / "dayagilln.out").string()},
      {{(scratch.path() / "missing").string()}, "missing: no such directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    const fs::path out = scratch.path() / "out";
    std::vector<std::string> args = {"--out", out.string()};
    args.insert(args.end(), c.runs.begin(), c.runs.end());
    const Outcome o = run_plot(scratch.path(), args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(lines_of(o.err).size(), 1u) << o.err;
    EXPECT_NE(o.err.find(c.names), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(out)) << "nothing is written from a run that cannot be read";
  }
}

// PATH is set to an empty directory, so gnuplot cannot be found.
TEST(PlotRefusals, WithoutGnuplotTheTablesAreStillWritten) {
  ScratchDir scratch;
  const fs::path no_tools = scratch.path() / "bin";
  fs::create_directories(no_tools);
  const fs::path out = scratch.path() / "out";
  // A chart left from an earlier call must not survive as if drawn now.
  fs::create_directories(out);
  // The stale PNG must be gone after the call, as the loop at the end checks.
  write_file(out / "epidemic-curve.png", "old");

  const Outcome o = run_plot(scratch.path(), {"--out", out.string(), (kFixtures / "expected-bas").string()},
                             no_tools.string());
  // Charts are optional: one line says how to get them, and the tables are a success.
  EXPECT_EQ(o.status, 0);
  ASSERT_EQ(lines_of(o.err).size(), 1u) << o.err;
  EXPECT_NE(o.err.find("gnuplot not found on PATH"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("apt-get install gnuplot-nox"), std::string::npos) << o.err;
  EXPECT_GT(fs::file_size(out / "daily.tsv"), 0u);
  EXPECT_GT(fs::file_size(out / "simulations.tsv"), 0u);
  // The chart scripts are written even when gnuplot cannot run them.
  EXPECT_TRUE(fs::exists(out / "epidemic-curve.gp"));
  for (const char* chart : kCharts) {
    EXPECT_FALSE(fs::exists(out / (std::string(chart) + ".png"))) << chart;
    EXPECT_FALSE(fs::exists(out / (std::string(chart) + ".svg"))) << chart;
  }
}

TEST(PlotRefusals, AFailingGnuplotIsReportedWithItsMessage) {
  ScratchDir scratch;
  const fs::path bin = scratch.path() / "bin";
  fs::create_directories(bin);
  write_file(bin / "gnuplot", "#!/bin/sh\necho 'line 3: unknown terminal type' >&2\nexit 1\n");
  fs::permissions(bin / "gnuplot", fs::perms::owner_all);
  const fs::path out = scratch.path() / "out";

  const Outcome o =
      run_plot(scratch.path(), {"--out", out.string(), (kFixtures / "expected-bas").string()}, bin.string());
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(lines_of(o.err).size(), 1u) << o.err;
  // gnuplot's message is prefixed with the script it was reading.
  EXPECT_NE(o.err.find("epidemic-curve.gp: line 3: unknown terminal type"), std::string::npos) << o.err;
  // The tables are written before the charts, so they survive a failed draw.
  EXPECT_TRUE(fs::exists(out / "daily.tsv"));
}

// Each wrong command line must end with status 2 and one error line that starts with "orvane_plot:
// " and ends by pointing to --help, with no output directory made.
TEST(PlotRefusals, WrongCommandLines) {
  ScratchDir scratch;
  const std::string run = (kFixtures / "expected-bas").string();
  const std::string out = (scratch.path() / "out").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{run}, "--out DIR is required"},
      {{"--out", out}, "RUN_DIR is required"},
      {{"--out", out, "--size", "640", run}, "--size takes WIDTHxHEIGHT"},
      {{"--out", out, "--size", "50x50", run}, "--size takes WIDTHxHEIGHT"},  // too small to read
      {{"--out", out, "--colour", run}, "unknown option \"--colour\""},
      {{"--out"}, "--out needs a value (DIR)"},
      {{"--out", out, "--out=" + out, run}, "--out is given more than once"},
      {{"--out", out, "--label", "a", run, run}, "--label is given for 1 of 2 run directories"},
      {{"--out", out, "--label", "a", "--label", "a", run, run + "/."}, "--label \"a\" names two runs"},
      {{"--out", out, "--label", "two\nlines", run}, "--label takes a name without control characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome o = run_plot(scratch.path(), c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.rfind("orvane_plot: " + c.message, 0), 0u) << o.err;
    EXPECT_EQ(lines_of(o.err).size(), 1u) << o.err;
    EXPECT_NE(o.err.find(" (see orvane_plot --help)\n"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(out));
  }
  // --help prints usage on standard output and exits 0.
  const Outcome help = run_plot(scratch.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: orvane_plot --out DIR", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("\nExit status:\n  0  done"), std::string::npos) << help.out;
}

/// A copy of the golden baseline run in `dir` whose summary gives it `title`.
fs::path titled_run(const fs::path& dir, const std::string& title) {
  // The summary is rebuilt as a newline, the title, then everything from the first line end at or
  // after index 1 onwards, so the text up to that line end is replaced by `title`.
  fs::copy(kFixtures / "expected-bas", dir, fs::copy_options::recursive);
  std::string summary = read_file(dir / "summary.out");
  const auto first = summary.find('\n', 1);
  summary = "\n" + title + summary.substr(first);
  write_file(dir / "summary.out", summary);
  return dir;
}

// Three runs with distinct titles are labelled by those titles; the bar chart script then places
// three bars per age class.
TEST(PlotManyRuns, EachRunIsLabelledByItsTitleOrElseItsDirectory) {
  ScratchDir scratch;
  const fs::path a = titled_run(scratch.path() / "a", "Threshold 1%");
  const fs::path b = titled_run(scratch.path() / "b", "Threshold 5%");
  const fs::path c = titled_run(scratch.path() / "c", "Never");
  const fs::path out = scratch.path() / "out";
  const Outcome o =
      run_plot(scratch.path(), {"--data-only", "--out", out.string(), a.string(), b.string(), c.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> header;
  std::set<std::string> labels;
  for (const auto& row : table_rows(out / "simulations.tsv", header)) labels.insert(row[0]);
  EXPECT_EQ(labels, (std::set<std::string>{"Threshold 1%", "Threshold 5%", "Never"}));
  const std::string bars = read_file(out / "attack-rate-by-age-class.gp");
  EXPECT_NE(bars.find("'preschool 0-4' 1, 'school age 5-17' 2, 'adults 18-64' 3, 'older adults 65+' 4"),
            std::string::npos);
  // With three runs, the third bar is drawn at the tick plus 0.266667.
  EXPECT_NE(bars.find("using ($1+0.266667):4 with boxes"), std::string::npos)
      << "third bar right of the tick";

  // twin has the title "Never", like c, so neither title tells them apart and both fall back to
  // their directory names, while a keeps its title.
  const fs::path twin = titled_run(scratch.path() / "twin", "Never");
  const Outcome repeated =
      run_plot(scratch.path(), {"--data-only", "--out", out.string(), a.string(), c.string(), twin.string()});
  ASSERT_EQ(repeated.status, 0) << repeated.err;
  labels.clear();
  for (const auto& row : table_rows(out / "simulations.tsv", header)) labels.insert(row[0]);
  EXPECT_EQ(labels, (std::set<std::string>{"Threshold 1%", "c", "twin"}));
}

// Two runs of one program are not a baseline and an intervention: they go by their titles, or by the
// ends of their paths when the titles are the same.
TEST(PlotManyRuns, TwoRunsOfOneProgramAreNotCalledBaselineAndIntervention) {
  ScratchDir scratch;
  fs::create_directories(scratch.path() / "a");
  fs::create_directories(scratch.path() / "b");
  // Both copies are named expected-itv, so only their parent directories tell them apart.
  const fs::path a = copy_fixture("expected-itv", scratch.path() / "a");
  const fs::path b = copy_fixture("expected-itv", scratch.path() / "b");
  const fs::path out = scratch.path() / "out";
  const Outcome o = run_plot(scratch.path(), {"--data-only", "--out", out.string(), a.string(), b.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> header;
  std::vector<std::string> labels;
  for (const auto& row : table_rows(out / "simulations.tsv", header)) {
    // Rows of a run are consecutive; this keeps each run's label once, in table order.
    if (labels.empty() || labels.back() != row[0]) labels.push_back(row[0]);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"a/expected-itv", "b/expected-itv"}));
  // Neither run is called baseline in the chart scripts.
  EXPECT_EQ(read_file(out / "epidemic-curve.gp").find("baseline"), std::string::npos);
}

// Names chosen with --label reach the tables as they are and the chart scripts as inert gnuplot strings:
// drawing the charts runs none of them.
TEST(PlotManyRuns, HostileLabelsStayText) {
  ScratchDir scratch;
  const fs::path out = scratch.path() / "out";
  // Each label holds gnuplot string concatenation with system(), backquotes, a @ macro or a shell
  // $(...), each of which would create a pwned file if run.
  const std::vector<std::string> labels = {"x' . system('touch pwned1') . '", "`touch pwned2`",
                                           "@pwned3 $(touch pwned4) \\"};
  std::vector<std::string> args = {"--out", out.string()};
  // Without gnuplot only the tables are made, but the chart scripts are still written and checked
  // below.
  if (!have_gnuplot()) args.push_back("--data-only");
  for (std::size_t r = 0; r < labels.size(); ++r) {
    args.push_back("--label=" + labels[r]);
    // Every run is titled "Same", so only --label can name them.
    args.push_back(titled_run(scratch.path() / ("run" + std::to_string(r)), "Same").string());
  }
  // The output directory's parent is the scratch directory, where run_plot keeps its captured
  // streams.
  const Outcome o = run_plot(out.parent_path(), args);
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> header;
  std::set<std::string> seen;
  for (const auto& row : table_rows(out / "simulations.tsv", header)) seen.insert(row[0]);
  EXPECT_EQ(seen, std::set<std::string>(labels.begin(), labels.end()));
  const std::string script = read_file(out / "epidemic-curve.gp");
  for (const std::string& label : labels)
    EXPECT_NE(script.find(tools::gnuplot_string(label + ": mean")), std::string::npos) << label;
  for (const char* file : {"pwned1", "pwned2", "pwned3", "pwned4"}) {
    EXPECT_FALSE(fs::exists(out / file)) << file;
    EXPECT_FALSE(fs::exists(scratch.path() / file)) << file;
  }
}

// Runs of different towns, or one directory twice, make no comparison: one line, status 1, nothing written.
TEST(PlotRefusals, RunsOfDifferentPopulationsAndRepeatedDirectories) {
  ScratchDir scratch;
  const fs::path out = scratch.path() / "out";
  const std::string bas = (kFixtures / "expected-bas").string();
  // A run of another town from the neighbouring fixture directory; its population holds 396
  // persons, unlike the baseline's.
  const std::string other_town =
      (fs::path(ORVANE_PLOT_FIXTURES) / ".." / "edge_nursing" / "expected-bas").string();
  const fs::path one = titled_run(scratch.path() / "one", "One");
  const fs::path two = titled_run(scratch.path() / "two", "Two");
  // The Orvane subdirectory of each run holds its pop.dat.
  for (const fs::path& run : {one, two}) fs::create_directories(run / "Orvane");
  // Both populations have 160 persons and differ only in one field of the first household, so the
  // check compares contents, not only counts.
  write_file(one / "Orvane" / "pop.dat", "160\n1 1 5 7 0 0 0 0 0\n");
  write_file(two / "Orvane" / "pop.dat", "160\n1 1 5 8 0 0 0 0 0\n");
  struct Case {
    std::vector<std::string> runs;
    std::string message;
  };
  // A repeated directory, even spelled with "/.", is refused as the same run; different towns are
  // refused naming the first run or its pop.dat.
  const std::vector<Case> cases = {
      {{bas, bas}, "are the same run directory"},
      {{bas, bas + "/."}, "are the same run directory"},
      {{bas, other_town}, "runs of different populations: " + bas + " has 396 persons"},
      {{one.string(), two.string()},
       "runs of different populations: " + (one / "Orvane" / "pop.dat").string()},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--data-only", "--out", out.string()};
    args.insert(args.end(), c.runs.begin(), c.runs.end());
    const Outcome o = run_plot(scratch.path(), args);
    EXPECT_EQ(o.status, 1) << c.message;
    EXPECT_EQ(lines_of(o.err).size(), 1u) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(PlotBands, CumulativeBandEndsAtTheSimulationsTotals) {
  const RunReports run = read_run(kFixtures / "expected-bas");
  // The flag picks cumulative bands; the daily bands only need min ≤ mean ≤ max on each day.
  const auto daily = infection_bands(run, false);
  const auto cumulative = infection_bands(run, true);
  ASSERT_EQ(cumulative.size(), 84u);
  // Totals of the fixture's four simulations: 179, 175, 102, 159.
  EXPECT_DOUBLE_EQ(cumulative.back().mean, (179 + 175 + 102 + 159) / 4.0);
  EXPECT_DOUBLE_EQ(cumulative.back().min, 102);
  EXPECT_DOUBLE_EQ(cumulative.back().max, 179);
  for (std::size_t d = 0; d < daily.size(); ++d) {
    EXPECT_LE(daily[d].min, daily[d].mean);
    EXPECT_LE(daily[d].mean, daily[d].max);
  }
  const auto weeks = weekly_means(run);
  // 84 days give 12 weeks.
  ASSERT_EQ(weeks.size(), 12u);
  double hospitalizations = 0;
  double deaths = 0;
  for (const auto& w : weeks) {
    hospitalizations += w.hospitalizations;
    deaths += w.deaths;
  }
  // Weekly means summed over all weeks equal the total over the four simulations divided by 4: 12
  // hospitalizations and 1 death in all.
  EXPECT_DOUBLE_EQ(hospitalizations, (3 + 3 + 3 + 3) / 4.0);
  EXPECT_DOUBLE_EQ(deaths, 1 / 4.0);
}

}  // namespace
}  // namespace orvane::plot
