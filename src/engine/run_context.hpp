#pragma once

#include "config/parameters.hpp"
#include "engine/contact_index.hpp"
#include "engine/draw_thresholds.hpp"
#include "engine/exposure_factors.hpp"
#include "engine/run_state.hpp"
#include "population/community.hpp"

namespace orvane {

/// What a run reads, the run state it changes and the engine's contact index of that state, passed
/// explicitly. The generator is no part of
/// it: a step that draws takes the generator as an argument of its own, and a const context gives
/// neither a generator nor a run state to change, so a callee cannot draw behind its caller's back.
class RunContext {
 public:
  RunContext(const Community& community, const Parameters& params, const DrawThresholds& draws,
             const ExposureFactors& factors, RunState& run)
      : community(community),
        params(params),
        draws(draws),
        factors(factors),
        run_(run),
        index_(community, params, factors) {}
  // The contact index's plans point into its own tables.
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  const Community& community;
  const Parameters& params;
  const DrawThresholds& draws;
  const ExposureFactors& factors;

  RunState& run() { return run_; }
  const RunState& run() const { return run_; }

  /// The fast exposure step's index of the run state (contact_index.hpp).
  ContactIndex& index() { return index_; }
  const ContactIndex& index() const { return index_; }

  /// The one way a change of person i's run fields reaches the contact index.
  void person_changed(std::int32_t i) { index_.refresh(i, community.persons[i], run_.persons[i], run_.day); }

 private:
  RunState& run_;
  ContactIndex index_;
};

}  // namespace orvane
