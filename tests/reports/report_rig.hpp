#pragma once
// Drives the reports through whole simulations with scripted events, without the engine: the run
// state is set by hand and the observer's hooks are called in the order run_simulations calls them.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/parameters.hpp"
#include "engine/run_state.hpp"
#include "population/community.hpp"
#include "reports/report_files.hpp"
#include "reports/reports.hpp"
#include "support/test_support.hpp"

namespace orvane::testing {

enum class Event { kInfection, kHospitalization, kDeath };

struct Happening {
  Event event;
  std::int32_t age_group;
  int times = 1;
};

/// Events by day of one simulation.
using Script = std::map<std::int32_t, std::vector<Happening>>;

class ReportRig {
 public:
  ReportRig(const std::string& population, const std::string& parameter_text, Variant variant)
      : params_(parameters_from(parameter_text)),
        community_(community_from(population, params_)),
        run_(community_) {
    const std::string problem = files_.open(dir_.path().string(), variant);
    if (!problem.empty()) throw std::runtime_error(problem);
    out_ = std::tmpfile();
    reports_ = std::make_unique<Reports>(community_, params_, variant, files_, out_);
    reports_->all_started();
  }
  ~ReportRig() {
    if (out_ != nullptr) std::fclose(out_);
  }

  RunState& run() { return run_; }
  Reports& reports() { return *reports_; }
  const Community& community() const { return community_; }

  /// One simulation of 84 days with the events of `script`; `at_end` sets the persons' run fields
  /// as the run leaves them, before the end-of-run accounting.
  void simulate(const Script& script, const std::function<void(RunState&)>& at_end = {}) {
    reports_->run_started(++simulation_);
    run_.run_infections = run_.run_hospitalizations = run_.run_deaths = 0;
    run_.school_closing_flag = 0;
    for (PersonState& p : run_.persons) p = PersonState{};
    for (std::int32_t day = 1; day <= kDaysPerRun; ++day) {
      run_.day = day;
      if (const auto it = script.find(day); it != script.end())
        for (const Happening& h : it->second)
          for (int k = 0; k < h.times; ++k) happen(h.event, h.age_group);
      reports_->day_finished(run_);
    }
    if (at_end) at_end(run_);
    reports_->run_finished(run_);
  }

  /// Writes the final statistics (closing every report file) and returns the files by name.
  std::map<std::string, std::string> finish() {
    reports_->all_finished(run_);
    if (const std::string problem = files_.commit(); !problem.empty()) throw std::runtime_error(problem);
    return files_in(dir_.path());
  }

  /// What went to standard output so far.
  std::string standard_output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string s;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out_)) > 0) s.append(buffer, n);
    std::fseek(out_, 0, SEEK_END);
    return s;
  }

 private:
  void happen(Event event, std::int32_t group) {
    switch (event) {
      case Event::kInfection:
        ++run_.run_infections;
        ++run_.infections_by_age_group[group];
        break;
      case Event::kHospitalization:
        ++run_.run_hospitalizations;
        ++run_.hospitalizations_by_age_group[group];
        break;
      case Event::kDeath:
        ++run_.run_deaths;
        ++run_.deaths_by_age_group[group];
        break;
    }
  }

  ScratchDir dir_;
  Parameters params_;
  Community community_;
  RunState run_;
  ReportFiles files_;
  std::FILE* out_ = nullptr;
  std::unique_ptr<Reports> reports_;
  std::int32_t simulation_ = 0;
};

/// The lines of a text, each with its line feed (a last piece without one is kept too).
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

}  // namespace orvane::testing
