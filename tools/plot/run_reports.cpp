/*
 * Reads one run directory's report files into a RunReports and checks them against each other.
 * read_run first refuses an unfinished report set, then reads the daily totals report, which fixes
 * the number of simulations and the daily figures. The three age-group reports must repeat those
 * figures day by day, the simulation data and summary files must agree on the count, and the
 * intervention program's sheet adds the school-closing notes. Each reader loads a whole file as
 * lines and throws ReportError with the path and the 1-based line at the first inconsistency;
 * outcome.out is streamed instead to count persons.
 */
#include "run_reports.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

#include "reports/daily_reports.hpp"

namespace orvane::plot {
namespace {

namespace fs = std::filesystem;

/// The name of a report file; the spreadsheet names depend on the program.
std::string report_name(ReportFile file, Variant variant = Variant::kBaseline) {
  // The default variant is used for the file names that do not differ by program.
  return report_file_names(variant)[file];
}

/// The lines of one report file, with the file's path for messages.
struct ReportText {
  fs::path path;
  std::vector<std::string> lines;

  [[noreturn]] void fail(const std::string& problem) const {
    throw ReportError(path.string() + ": " + problem);
  }
  /// `index` counts from 0; messages count lines from 1.
  [[noreturn]] void fail_at(std::size_t index, const std::string& problem) const {
    throw ReportError(path.string() + ":" + std::to_string(index + 1) + ": " + problem);
  }
};

/// Every report line ends with a line feed, so a last line without one means the file was cut off.
ReportText read_report(const fs::path& directory, const std::string& name) {
  ReportText text{directory / name, {}};
  std::error_code ec;
  // A missing file means the directory is not a run directory at all, which is reported
  // differently from a cut-off file.
  if (!fs::is_regular_file(text.path, ec)) {
    throw ReportError(directory.string() + ": not a run directory: " + name + " is missing");
  }
  std::ifstream in(text.path, std::ios::binary);
  if (!in) text.fail("cannot be read");
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reading to the end sets eof and fail as normal, so only bad() signals a real read error.
  if (in.bad()) text.fail("cannot be read");
  if (content.empty()) text.fail("is empty; the run did not finish");
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find('\n', start);
    if (end == std::string::npos) {
      text.fail_at(text.lines.size(), "cut off in the middle of a line (no line end)");
    }
    std::string line = content.substr(start, end - start);
    // CRLF line ends are accepted by dropping the carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text.lines.push_back(std::move(line));
    start = end + 1;
  }
  return text;
}

bool starts_with(std::string_view line, std::string_view prefix) {
  // substr clamps to the line's length, so a line shorter than the prefix compares unequal.
  return line.substr(0, prefix.size()) == prefix;
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  // For example, "  12\t" gives "12", and an all-blank string gives an empty view.
  return s.substr(first, last - first + 1);
}

bool is_blank(std::string_view line) {
  return trim(line).empty();
}

/// The fields of a tab-separated line; the reports pad with double and trailing tabs, so empty fields go.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // Using "<=" lets the field after the last tab be read; "3\t\t5\t" gives the fields 3 and 5.
  while (start <= line.size()) {
    std::size_t end = line.find('\t', start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view field = trim(line.substr(start, end - start));
    if (!field.empty()) fields.push_back(field);
    start = end + 1;
  }
  return fields;
}

std::optional<int> to_int(std::string_view s) {
  int value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole field must be the number: "12x" is rejected, and so is "+5", since from_chars does
  // not accept a leading plus sign.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<double> to_double(std::string_view s) {
  double value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars accepts the spellings "inf" and "nan", which isfinite then rejects.
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

/// The integers of a line after `skip` leading fields; exactly `count` of them.
std::vector<int> ints_of(const ReportText& text, std::size_t index, std::size_t skip, std::size_t count) {
  const auto fields = fields_of(text.lines[index]);
  // The `skip` fields, such as the "TOTAL" label, count towards the expected number but are not
  // parsed.
  if (fields.size() != skip + count) {
    text.fail_at(index, "expected " + std::to_string(skip + count) + " fields, found " +
                            std::to_string(fields.size()));
  }
  std::vector<int> values;
  for (std::size_t i = skip; i < fields.size(); ++i) {
    const auto value = to_int(fields[i]);
    if (!value) text.fail_at(index, "\"" + std::string(fields[i]) + "\" is not a whole number");
    values.push_back(*value);
  }
  return values;
}

std::vector<double> numbers_of(const ReportText& text, std::size_t index, std::size_t skip,
                               std::size_t count) {
  const auto fields = fields_of(text.lines[index]);
  if (fields.size() != skip + count) {
    text.fail_at(index, "expected " + std::to_string(skip + count) + " fields, found " +
                            std::to_string(fields.size()));
  }
  std::vector<double> values;
  for (std::size_t i = skip; i < fields.size(); ++i) {
    const auto value = to_double(fields[i]);
    if (!value) text.fail_at(index, "\"" + std::string(fields[i]) + "\" is not a number");
    values.push_back(*value);
  }
  return values;
}

/// "SIMULATION %i" headings, where a file has them, must count 1, 2, ... in step with the blocks.
void check_heading(const ReportText& text, std::size_t index, std::size_t blocks_done, bool inside_block) {
  // A heading while a block is still open means the previous simulation ended without its closing
  // line.
  if (inside_block) text.fail_at(index, "simulation " + std::to_string(blocks_done + 1) + " is cut off");
  const auto fields = fields_of(text.lines[index]);
  std::optional<int> number;
  // The heading is one field such as "SIMULATION 3"; the number after the first space must be
  // blocks_done + 1.
  if (fields.size() == 1) {
    const auto words = trim(fields[0]);
    const auto space = words.find(' ');
    if (space != std::string_view::npos) number = to_int(trim(words.substr(space + 1)));
  }
  if (!number) text.fail_at(index, "unreadable simulation heading");
  if (*number != static_cast<int>(blocks_done) + 1) {
    text.fail_at(index, "simulation " + std::to_string(*number) + " where simulation " +
                            std::to_string(blocks_done + 1) + " was due");
  }
}

std::string simulation_day(std::size_t simulation, int day) {
  return "simulation " + std::to_string(simulation) + ", day " + std::to_string(day);
}

/// One simulation of an age-group report: its daily lines and its "TOTAL" line.
struct AgeGroupBlock {
  std::vector<int> days;  ///< day numbers, checked to run 1 to 84
  std::vector<Count> counts;
  Count total;
  std::optional<bool> school_closing;
};

Count count_of(const std::vector<int>& values) {
  Count count;
  // values holds the total followed by kAgeGroups group counts; callers pass at least 1 +
  // kAgeGroups values.
  count.total = values[0];
  for (int g = 0; g < kAgeGroups; ++g) count.by_age_group[g] = values[1 + g];
  return count;
}

/// Reads a daily report by age group. The daily lines of a simulation run from day 1 to 84, each line's age
/// groups add up to its total, and the "TOTAL" line adds up the simulation's lines. `with_notes`: the file
/// carries a school-closing note after every "TOTAL" line.
std::vector<AgeGroupBlock> read_age_group_report(const fs::path& directory, const std::string& name,
                                                 bool with_notes) {
  const ReportText text = read_report(directory, name);
  std::vector<AgeGroupBlock> blocks;
  std::optional<AgeGroupBlock> open;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const std::string_view line = text.lines[i];
    const std::string_view stripped = trim(line);
    if (stripped.empty() || starts_with(stripped, "###") || starts_with(line, "DAYS")) {
      // Blank lines may separate blocks, but a "###" or "DAYS" line inside an open block means it
      // ended before its TOTAL line.
      if (open && !stripped.empty())
        text.fail_at(i,
                     "simulation " + std::to_string(blocks.size() + 1) + " is cut off before its TOTAL line");
      continue;
    }
    if (starts_with(line, "SIMULATION")) {
      check_heading(text, i, blocks.size(), open.has_value());
      continue;
    }
    if (with_notes && (stripped == kSchoolClosingNote || stripped == kNoSchoolClosingNote)) {
      // A note must follow a closed block, and each block takes only one.
      if (open || blocks.empty() || blocks.back().school_closing)
        text.fail_at(i, "school-closing note out of place");
      blocks.back().school_closing = stripped == kSchoolClosingNote;
      continue;
    }
    if (starts_with(line, "TOTAL")) {
      if (!open) text.fail_at(i, "TOTAL line without daily lines before it");
      const std::size_t simulation = blocks.size() + 1;
      if (open->days.size() != kDaysPerSimulation) {
        text.fail_at(i, "simulation " + std::to_string(simulation) + " has " +
                            std::to_string(open->days.size()) + " daily lines, not " +
                            std::to_string(kDaysPerSimulation));
      }
      // The TOTAL line holds its label, then the total and one count per age group.
      open->total = count_of(ints_of(text, i, 1, 1 + kAgeGroups));
      Count sum;
      for (const Count& c : open->counts) {
        sum.total += c.total;
        for (int g = 0; g < kAgeGroups; ++g) sum.by_age_group[g] += c.by_age_group[g];
      }
      if (sum.total != open->total.total || sum.by_age_group != open->total.by_age_group) {
        text.fail_at(i, "TOTAL of simulation " + std::to_string(simulation) +
                            " is not the sum of its daily lines (" + std::to_string(sum.total) +
                            " in the days, " + std::to_string(open->total.total) + " in the TOTAL)");
      }
      blocks.push_back(std::move(*open));
      open.reset();
      // Notes come after a TOTAL line, so when block N closes, block N-1 must already carry its
      // note; the last block is checked after the loop.
      if (with_notes && blocks.size() > 1 && !blocks[blocks.size() - 2].school_closing) {
        text.fail_at(i, "simulation " + std::to_string(blocks.size() - 1) + " has no school-closing note");
      }
      continue;
    }
    // A daily line holds the day, the day's total, then one count per age group.
    const std::vector<int> values = ints_of(text, i, 0, 2 + kAgeGroups);
    const int day = values[0];
    const int expected_day = open ? static_cast<int>(open->days.size()) + 1 : 1;
    if (day != expected_day) {
      // Day 1 while a block is open means a new simulation began without the previous one's TOTAL
      // line.
      if (open && day == 1) {
        text.fail_at(i, "simulation " + std::to_string(blocks.size() + 1) + " ends after day " +
                            std::to_string(expected_day - 1) + " without its TOTAL line");
      }
      text.fail_at(i,
                   "day " + std::to_string(day) + " where day " + std::to_string(expected_day) + " was due");
    }
    // Reached only when the day matches the expected day, so this catches an 85th daily line.
    if (day > kDaysPerSimulation) text.fail_at(i, "day " + std::to_string(day) + " is past the last day");
    const Count count = count_of(std::vector<int>(values.begin() + 1, values.end()));
    int age_sum = 0;
    for (int v : count.by_age_group) age_sum += v;
    if (age_sum != count.total) {
      text.fail_at(i, "the age groups add up to " + std::to_string(age_sum) + ", not to the day's " +
                          std::to_string(count.total));
    }
    if (!open) open.emplace();
    open->days.push_back(day);
    open->counts.push_back(count);
  }
  if (open) {
    text.fail("cut off: simulation " + std::to_string(blocks.size() + 1) + " ends after day " +
              std::to_string(open->days.size()) + " without its TOTAL line");
  }
  if (blocks.empty()) text.fail("holds no simulation");
  if (with_notes && !blocks.back().school_closing) {
    text.fail("cut off: simulation " + std::to_string(blocks.size()) + " has no school-closing note");
  }
  return blocks;
}

/// One simulation of the daily totals report.
struct TotalsBlock {
  std::vector<std::array<int, 3>> days;  ///< new infections, hospitalizations, deaths of days 1 to 84
  std::array<int, 3> total{};
};

/// Reads "dayreport.out": per simulation a heading, 84 daily lines, a "Total" line and the proportion lines.
std::vector<TotalsBlock> read_totals_report(const fs::path& directory) {
  const ReportText text = read_report(directory, report_name(kDayReport));
  std::vector<TotalsBlock> blocks;
  std::optional<TotalsBlock> open;
  bool proportion_due = false;  // the "Proportion" line closes a simulation's section
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const std::string_view line = text.lines[i];
    const std::string_view stripped = trim(line);
    if (stripped.empty() || starts_with(stripped, "###") || starts_with(line, "DAYS") ||
        starts_with(line, "OVERALL PROPORTION")) {
      if (open && !stripped.empty())
        text.fail_at(i,
                     "simulation " + std::to_string(blocks.size() + 1) + " is cut off before its Total line");
      continue;
    }
    if (starts_with(line, "SIMULATION")) {
      if (proportion_due)
        text.fail_at(i, "simulation " + std::to_string(blocks.size()) + " has no Proportion line");
      check_heading(text, i, blocks.size(), open.has_value());
      continue;
    }
    if (starts_with(line, "Proportion")) {
      if (!proportion_due) text.fail_at(i, "Proportion line out of place");
      proportion_due = false;
      continue;
    }
    if (starts_with(line, "Total")) {
      if (!open) text.fail_at(i, "Total line without daily lines before it");
      const std::size_t simulation = blocks.size() + 1;
      if (open->days.size() != kDaysPerSimulation) {
        text.fail_at(i, "simulation " + std::to_string(simulation) + " has " +
                            std::to_string(open->days.size()) + " daily lines, not " +
                            std::to_string(kDaysPerSimulation));
      }
      // The Total line holds its label followed by new infections, hospitalizations and deaths.
      const auto values = ints_of(text, i, 1, 3);
      std::array<int, 3> sum{};
      for (const auto& d : open->days) {
        for (int k = 0; k < 3; ++k) sum[k] += d[k];
      }
      for (int k = 0; k < 3; ++k) open->total[k] = values[k];
      if (sum != open->total) {
        text.fail_at(
            i, "Total of simulation " + std::to_string(simulation) + " is not the sum of its daily lines");
      }
      blocks.push_back(std::move(*open));
      open.reset();
      proportion_due = true;
      continue;
    }
    const auto values = ints_of(text, i, 0, 4);
    const int expected_day = open ? static_cast<int>(open->days.size()) + 1 : 1;
    // A daily line holds the day number and then the three counts, in the order stored in days.
    if (values[0] != expected_day || values[0] > kDaysPerSimulation) {
      text.fail_at(
          i, "day " + std::to_string(values[0]) + " where day " + std::to_string(expected_day) + " was due");
    }
    if (!open) open.emplace();
    open->days.push_back({values[1], values[2], values[3]});
  }
  if (open) {
    text.fail("cut off: simulation " + std::to_string(blocks.size() + 1) + " ends after day " +
              std::to_string(open->days.size()) + " without its Total line");
  }
  if (proportion_due)
    text.fail("cut off: simulation " + std::to_string(blocks.size()) + " has no Proportion line");
  if (blocks.empty()) text.fail("holds no simulation");
  return blocks;
}

/// Reads "simdata.out" into the simulations' attack rates and run lengths.
void read_simulation_data(const fs::path& directory, std::vector<SimulationReport>& simulations) {
  const ReportText text = read_report(directory, report_name(kSimData));
  // The first line must be the column heading; every other non-blank line is one simulation.
  if (!starts_with(text.lines[0], "UNVAC")) text.fail_at(0, "heading line missing");
  std::size_t simulation = 0;
  for (std::size_t i = 1; i < text.lines.size(); ++i) {
    if (is_blank(text.lines[i])) continue;
    // The number of simulations is set by the daily totals report; an extra line is reported here
    // rather than silently ignored.
    if (simulation == simulations.size()) {
      text.fail_at(i, "more simulations than " + report_name(kDayReport) + " has (" +
                          std::to_string(simulations.size()) + ")");
    }
    const auto values = numbers_of(text, i, 0, 4);
    // The fourth field has already been parsed as a number and must also parse as an int, so
    // "84.5" is rejected.
    const auto days = to_int(fields_of(text.lines[i])[3]);
    if (!days) text.fail_at(i, "the number of days is not a whole number");
    SimulationReport& s = simulations[simulation++];
    s.attack_unvaccinated = values[0];
    s.attack_vaccinated = values[1];
    s.attack_overall = values[2];
    s.days_run = *days;
  }
  if (simulation != simulations.size()) {
    text.fail("cut off: " + std::to_string(simulation) + " simulations, but " + report_name(kDayReport) +
              " has " + std::to_string(simulations.size()));
  }
}

/// Reads "summary.out": the title on its second line and the attack rates by age class. The nursing-home
/// lines are written last, so without them the file is incomplete.
void read_summary(const fs::path& directory, RunReports& run) {
  const ReportText text = read_report(directory, report_name(kSummary));
  if (text.lines.size() < 2 || !is_blank(text.lines[0])) text.fail_at(0, "does not begin with an empty line");
  // The title is the second line with its surrounding spaces and tabs removed.
  run.title = std::string(trim(text.lines[1]));

  std::size_t i = 2;
  while (i < text.lines.size() && !starts_with(text.lines[i], "AGE\t")) ++i;
  if (i == text.lines.size()) text.fail("cut off: no attack rates by age class");
  // The kAgeClasses lines right after the AGE heading must number the classes 1, 2, ... in order,
  // each followed by three rates.
  for (int c = 1; c <= kAgeClasses; ++c) {
    if (++i == text.lines.size()) text.fail("cut off in the attack rates by age class");
    const auto values = numbers_of(text, i, 0, 4);
    if (values[0] != c) text.fail_at(i, "age class " + std::to_string(c) + " was due");
    run.age_class_attack[c - 1] = {values[1], values[2], values[3]};
  }

  constexpr std::string_view kOverAll = "AVERAGE OVER ALL ";
  while (i < text.lines.size() && !starts_with(text.lines[i], kOverAll)) ++i;
  if (i == text.lines.size()) text.fail("cut off: no number of simulations");
  const std::string_view rest = std::string_view(text.lines[i]).substr(kOverAll.size());
  // "AVERAGE OVER ALL 50 ..." gives 50; with no space after the number, find returns npos and the
  // whole rest is parsed.
  const auto count = to_int(rest.substr(0, rest.find(' ')));
  if (!count) text.fail_at(i, "unreadable number of simulations");
  if (*count != static_cast<int>(run.simulations.size())) {
    text.fail_at(i, "averages over " + std::to_string(*count) + " simulations, but " +
                        report_name(kDayReport) + " has " + std::to_string(run.simulations.size()));
  }

  while (i < text.lines.size() && !starts_with(text.lines[i], "NURSING HOME STATISTICS")) ++i;
  // The "ILL:" line must directly follow the heading, so a file cut off right after the heading is
  // caught.
  if (i + 1 >= text.lines.size() || !starts_with(text.lines[i + 1], "ILL:")) {
    text.fail("cut off before the nursing-home statistics");
  }
}

// Indexed by kind in the same order as the columns of TotalsBlock::days.
const char* kKindNames[3] = {"infections", "hospitalizations", "deaths"};

/// The age-group reports must repeat the daily totals of "dayreport.out" day by day.
void check_against_totals(const fs::path& file, const std::vector<AgeGroupBlock>& blocks,
                          const std::vector<TotalsBlock>& totals, int kind) {
  // The file with fewer simulations is the one that was cut off.
  if (blocks.size() < totals.size()) {
    throw ReportError(file.string() + ": cut off: " + std::to_string(blocks.size()) + " simulations, but " +
                      report_name(kDayReport) + " has " + std::to_string(totals.size()));
  }
  if (blocks.size() > totals.size()) {
    throw ReportError((file.parent_path() / report_name(kDayReport)).string() +
                      ": cut off: " + std::to_string(totals.size()) + " simulations, but " +
                      file.filename().string() + " has " + std::to_string(blocks.size()));
  }
  for (std::size_t s = 0; s < blocks.size(); ++s) {
    for (int d = 0; d < kDaysPerSimulation; ++d) {
      // Each block holds exactly kDaysPerSimulation counts, as read_age_group_report requires
      // before it closes a block.
      if (blocks[s].counts[d].total != totals[s].days[d][kind]) {
        throw ReportError(file.string() + ": " + simulation_day(s + 1, d + 1) + ": " +
                          std::to_string(blocks[s].counts[d].total) + " " + kKindNames[kind] + ", but " +
                          report_name(kDayReport) + " has " + std::to_string(totals[s].days[d][kind]));
      }
    }
  }
}

Variant variant_of(const fs::path& directory) {
  std::error_code ec;
  const std::string baseline_sheet = report_name(kDayReportSheet, Variant::kBaseline);
  const std::string intervention_sheet = report_name(kDayReportSheet, Variant::kIntervention);
  // ec is shared between both checks; an error counts as the sheet being absent.
  const bool baseline = fs::is_regular_file(directory / baseline_sheet, ec);
  const bool intervention = fs::is_regular_file(directory / intervention_sheet, ec);
  if (baseline && intervention) {
    throw ReportError(directory.string() + ": holds the reports of both programs (" + baseline_sheet +
                      " and " + intervention_sheet +
                      "); "
                      "give each run its own directory");
  }
  if (!baseline && !intervention) {
    throw ReportError(directory.string() + ": not a run directory: " + baseline_sheet + " or " +
                      intervention_sheet + " is missing");
  }
  return intervention ? Variant::kIntervention : Variant::kBaseline;
}

/// One "pop_i=" line per person in outcome.out. The file holds a line per person and simulation, so
/// it is read as a stream through a fixed buffer: memory does not follow its size.
int count_persons(const fs::path& directory) {
  const std::string name = report_name(kOutcome);
  const fs::path path = directory / name;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    throw ReportError(directory.string() + ": not a run directory: " + name + " is missing");
  // C stdio with a fixed buffer keeps memory use constant however long the file is.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw ReportError(path.string() + ": cannot be read");
  constexpr std::string_view kPersonLine = "pop_i=";
  std::int64_t persons = 0;
  std::int64_t lines = 0;
  std::size_t column = 0;   ///< characters of the current line seen so far
  bool person_line = true;  ///< the current line starts as kPersonLine, as far as it went
  bool any = false;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    any = true;
    for (std::size_t k = 0; k < n; ++k) {
      const char c = buffer[k];
      if (c == '\n') {
        // A line must reach the full prefix to count: "pop_" alone does not, but "pop_i=" does.
        if (person_line && column >= kPersonLine.size()) ++persons;
        ++lines;
        column = 0;
        person_line = true;
        continue;
      }
      // Once a character differs from the prefix, person_line stays false until the line ends.
      if (column < kPersonLine.size()) person_line = person_line && c == kPersonLine[column];
      ++column;
    }
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) throw ReportError(path.string() + ": cannot be read");
  if (!any) throw ReportError(path.string() + ": is empty; the run did not finish");
  // A non-zero column means the last line has no line end; lines + 1 is that line's 1-based
  // number.
  if (column != 0)
    throw ReportError(path.string() + ":" + std::to_string(lines + 1) +
                      ": cut off in the middle of a line (no line end)");
  if (persons == 0) throw ReportError(path.string() + ": lists no person");
  // The count is kept in 64 bits so that the conversion to int below cannot overflow.
  if (persons > std::numeric_limits<int>::max())
    throw ReportError(path.string() + ": lists too many persons");
  return static_cast<int>(persons);
}

/// FNV-1a of the run's population file, to tell runs of different towns apart.
std::string population_signature(const fs::path& directory) {
  std::ifstream in(directory / "Orvane" / "pop.dat", std::ios::binary);
  // An empty signature means the file is absent or unreadable; comparability_problem then skips
  // the comparison.
  if (!in) return {};
  std::uint64_t hash = 14695981039346656037ull;
  std::uint64_t size = 0;
  for (char c; in.get(c); ++size) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // The byte count is part of the signature alongside the hash.
  return std::to_string(size) + ":" + std::to_string(hash);
}

}  // namespace

const char* variant_name(Variant variant) {
  return variant == Variant::kIntervention ? "intervention" : "baseline";
}

void check_report_set_finished(const fs::path& directory) {
  // A journal left in the directory means an earlier run stopped while moving its reports into
  // place, so the files may come from different runs.
  if (orvane::report_set_unfinished(directory.string()))
    throw ReportError(directory.string() +
                      ": the report set is unfinished: a run was stopped while putting its reports in place "
                      "(" +
                      kJournalName + " is there); run the program there again to complete it");
}

RunReports read_run(const fs::path& directory, bool need_outcome) {
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) throw ReportError(directory.string() + ": no such directory");
  check_report_set_finished(directory);

  RunReports run;
  run.directory = directory;
  // The totals report is read first: it fixes the simulations and the daily figures that every
  // later file is checked against.
  const std::vector<TotalsBlock> totals = read_totals_report(directory);
  run.variant = variant_of(directory);

  const std::array<std::string, 3> age_group_files = {report_name(kDayAgIlln), report_name(kDayAgHosp),
                                                      report_name(kDayAgDead)};
  std::array<std::vector<AgeGroupBlock>, 3> by_kind;
  for (int kind = 0; kind < 3; ++kind) {
    // false: the per-kind age-group files carry no school-closing notes.
    by_kind[kind] = read_age_group_report(directory, age_group_files[kind], false);
    check_against_totals(directory / age_group_files[kind], by_kind[kind], totals, kind);
  }

  run.simulations.resize(totals.size());
  for (std::size_t s = 0; s < totals.size(); ++s) {
    SimulationReport& sim = run.simulations[s];
    sim.total_infections = totals[s].total[0];
    sim.total_hospitalizations = totals[s].total[1];
    sim.total_deaths = totals[s].total[2];
    for (int d = 0; d < kDaysPerSimulation; ++d) {
      // d counts from 0, while the stored day numbers run from 1 to kDaysPerSimulation.
      sim.days.push_back({d + 1, by_kind[0][s].counts[d], by_kind[1][s].counts[d], by_kind[2][s].counts[d]});
    }
  }

  if (run.variant == Variant::kIntervention) {
    // The intervention program notes after each simulation whether the schools closed.
    const std::string sheet = report_name(kDayAgIllnSheet, Variant::kIntervention);
    // The intervention sheet carries new infections by age group, so it is checked against kind 0
    // of the totals.
    const auto notes = read_age_group_report(directory, sheet, true);
    check_against_totals(directory / sheet, notes, totals, 0);
    for (std::size_t s = 0; s < notes.size(); ++s)
      run.simulations[s].school_closing = notes[s].school_closing;
  }

  // simulations was sized above, because read_simulation_data fills it in place and checks its
  // count.
  read_simulation_data(directory, run.simulations);
  read_summary(directory, run);
  std::error_code missing;
  // outcome.out is read only when required or present; otherwise persons keeps its value from
  // RunReports.
  if (need_outcome || fs::exists(directory / report_name(kOutcome), missing))
    run.persons = count_persons(directory);
  run.population_signature = population_signature(directory);
  return run;
}

}  // namespace orvane::plot
