#pragma once
// What a run tells its reports, at fixed points of the day; the engine formats nothing.

#include <cstdint>

#include "engine/run_state.hpp"

namespace orvane {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  /// After the day's transmission pass.
  virtual void daily_lines(const RunState& run) = 0;
  /// After the school closing test; ends a week on days 7, 14, ..., 84.
  virtual void weekly_lines(const RunState& run) = 0;
  /// A school (record index within its level) closed at the end of `day`.
  virtual void school_closed(SchoolLevel level, std::int32_t record, std::int32_t day) = 0;
  /// After the last day of the run.
  virtual void run_finished(const RunState& run) = 0;
};

}  // namespace orvane
