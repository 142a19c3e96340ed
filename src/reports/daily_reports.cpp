// dayreport.out, output_day_*.xls, dayagilln.out, dayaghosp.out, dayagdead.out, ExcDayAG*.xls.
#include "reports/daily_reports.hpp"

#include "reports/report_format.hpp"

namespace orvane {
namespace {

// Indexed by an Outcome in write_day and write_totals, so each file must sit at its outcome's
// position; the sheet array below follows the same order.
constexpr ReportFile kByAgeGroup[kOutcomeCount] = {kDayAgIlln, kDayAgHosp, kDayAgDead};
constexpr ReportFile kByAgeGroupSheet[kOutcomeCount] = {kDayAgIllnSheet, kDayAgHospSheet, kDayAgDeadSheet};

}  // namespace

// Only references to `files` and `title` are kept, so both must outlive this object; the title is
// read again by every write_headings call.
DailyReports::DailyReports(ReportFiles& files, const std::string& title, std::int32_t popsize,
                           Variant variant)
    : files_(files), title_(title), popsize_(popsize), variant_(variant) {}

// Called once per simulation, before its first write_day, so each block of day lines gets its own
// heading.
void DailyReports::write_headings(std::int32_t simulation) {
  write_block_heading(files_,
                      {kDayReport, "\n\n### DAYLY REPORT FOR NEW ILLNESS, HOSPITALLZED & DEATH ### \n\n",
                       kCountColumns, false},
                      simulation);
  // The summary sheet gets the title line first; the block heading that follows is given empty
  // text because this line already stands in its place.
  std::fprintf(files_[kDayReportSheet],
               "\n\n### DAYLY REPORT FOR NEW ILLNESS, HOSPITALLZED & DEATH FOR %s ### \n\n", title_.c_str());
  write_block_heading(files_, {kDayReportSheet, "", kCountColumns, false}, simulation);
  // dayaghosp.out and dayagdead.out have no heading: their simulations are parted by the TOTAL lines alone.
  const BlockHeading by_age_group[] = {
      {kDayAgIlln, "\n\n### DAYLY REPORT FOR NEW ILLNESS BY AGE GROUP ### \n\n", "DAYS\tNIlln", true},
      {kDayAgIllnSheet, "\n\n### DAYLY REPORT FOR NEW ILLNESS BY AGE GROUP ### \n\n", "DAYS\tNIlln", true},
      {kDayAgHospSheet, "\n\n### DAYLY REPORT FOR NEW HOSPITALIZED BY AGE GROUP ### \n\n", "DAYS\tNHosp",
       true},
      {kDayAgDeadSheet, "\n\n### DAYLY REPORT FOR NEW DEATH ### \n\n", "DAYS\tNDead", true},
  };
  // Only four age-group files are listed: the two .out files without a heading are parted by
  // write_totals' TOTAL lines.
  for (const BlockHeading& h : by_age_group) write_block_heading(files_, h, simulation);
}

// The .out file pads its columns with double tabs, the sheet with single tabs; both get the same
// three counts, indexed by outcome.
void DailyReports::write_day(std::int32_t day, const OutcomeTally& today) {
  const auto& n = today.total;
  std::fprintf(files_[kDayReport], "%i\t\t%i\t\t%i\t\t%i\t\t\n", day, n[kInfections], n[kHospitalizations],
               n[kDeaths]);
  std::fprintf(files_[kDayReportSheet], "%i\t%i\t%i\t%i\n", day, n[kInfections], n[kHospitalizations],
               n[kDeaths]);
  // Each outcome's day line goes to its own .out file, then the same line to its spreadsheet file.
  for (const Outcome o : kOutcomes)
    write_age_group_line(files_[kByAgeGroup[o]], "", day, n[o], today.by_age_group[o], "\n");
  for (const Outcome o : kOutcomes)
    write_age_group_line(files_[kByAgeGroupSheet[o]], "", day, n[o], today.by_age_group[o], "\n");
}

void DailyReports::write_totals(const OutcomeTally& run_totals, bool schools_closed) {
  const auto& n = run_totals.total;
  // Held as a double so the proportions below divide in floating point: 150 infections in 1000
  // persons print as 0.150000 rather than 0.
  const double popsize = popsize_;
  std::fprintf(files_[kDayReport], "Total\t\t%i\t\t%i\t\t%i\n\n", n[kInfections], n[kHospitalizations],
               n[kDeaths]);
  std::fprintf(files_[kDayReportSheet], "Total\t%i\t%i\t%i\n\n", n[kInfections], n[kHospitalizations],
               n[kDeaths]);
  for (const ReportFile f : {kDayReport, kDayReportSheet}) {
    std::fprintf(files_[f], "OVERALL PROPORTION OF ILLNESS, HOSPITALIZED, DEATH WITH POPSIZE %i\n", popsize_);
    std::fprintf(files_[f], "Proportion\t%6.6f\t%6.6f\t%6.6f\n", n[kInfections] / popsize,
                 n[kHospitalizations] / popsize, n[kDeaths] / popsize);
  }
  for (const Outcome o : kOutcomes) {
    const AgeGroupCounts& v = run_totals.by_age_group[o];
    // The total first, then age groups 1 to 9; index 0 of the counts is not printed.
    for (const ReportFile f : {kByAgeGroup[o], kByAgeGroupSheet[o]})
      std::fprintf(files_[f], "TOTAL\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t\n\n\n", n[o], v[1], v[2], v[3],
                   v[4], v[5], v[6], v[7], v[8], v[9]);
    // The note goes only to the spreadsheet files, and only in the intervention variant; %.*s is
    // used because a string_view need not end in a null character.
    if (variant_ == Variant::kIntervention) {
      const std::string_view note = schools_closed ? kSchoolClosingNote : kNoSchoolClosingNote;
      std::fprintf(files_[kByAgeGroupSheet[o]], "\n\n %.*s \n\n", static_cast<int>(note.size()), note.data());
    }
  }
}

// Closes the eight files this class writes, and no others.
void DailyReports::close() {
  for (const ReportFile f : {kDayReport, kDayReportSheet, kDayAgIlln, kDayAgHosp, kDayAgDead, kDayAgIllnSheet,
                             kDayAgHospSheet, kDayAgDeadSheet})
    files_.close(f);
}

}  // namespace orvane
