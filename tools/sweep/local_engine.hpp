#pragma once
// The local pool: N programs at a time on this machine, each under a small guard process that takes
// its whole process group down with it, so that no program outlives the sweep.

#include <filesystem>
#include <vector>

#include "engine.hpp"
#include "run_inputs.hpp"

namespace orvane::sweep {

/// The programs a sweep runs, and where they are.
struct Programs {
  std::vector<Variant> variants;  ///< one or both, baseline first
  std::filesystem::path bas;
  std::filesystem::path itv;
  const std::filesystem::path& of(Variant v) const { return v == Variant::kIntervention ? itv : bas; }
};

class LocalEngine : public Engine {
 public:
  LocalEngine(Programs programs, int jobs) : programs_(std::move(programs)), jobs_(jobs) {}
  /// Nothing of an earlier call can be running: the lock on OUT outlives every program of a sweep.
  EngineOutcome finish_earlier_work(const std::vector<Run>&, Progress&) override { return {}; }
  /// SIGINT, SIGTERM or SIGHUP stops every program with its process group (their runs stay pending) and
  /// returns kInterrupted; every finished run keeps its recorded exit status.
  EngineOutcome run(const std::vector<Run>& todo, Progress& progress) override;
  std::string lost_run_reason(const Run&) override { return "it was started but never ended"; }

 private:
  Programs programs_;
  int jobs_;
};

}  // namespace orvane::sweep
