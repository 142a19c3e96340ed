#pragma once
// A small community with its run state, parameters set field by field, a generator whose next
// result can be chosen, and an observer that records what a run reports.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "config/parameters.hpp"
#include "engine/draw_thresholds.hpp"
#include "engine/exposure_factors.hpp"
#include "engine/run_context.hpp"
#include "engine/run_observer.hpp"
#include "engine/run_state.hpp"
#include "engine/transmission.hpp"
#include "numerics/random_source.hpp"
#include "population/community.hpp"
#include "support/test_support.hpp"

namespace orvane::testing {

/// One record of the population file. `age6` is the six-step age class of the file (1: class 1,
/// 2-4: class 2, 5: class 3, 6: class 4).
struct Row {
  std::int32_t id = 0, household = 1, age6 = 5, group = 5, school = 0, workplace = 0, resident = 0, staff = 0;
};

inline std::string population_text(std::int32_t households, const std::vector<Row>& rows) {
  std::string text = std::to_string(households) + "\n";
  for (const Row& r : rows)
    text += std::to_string(r.id) + " " + std::to_string(r.household) + " " + std::to_string(r.age6) + " " +
            std::to_string(r.group) + " " + std::to_string(r.school) + " " + std::to_string(r.workplace) +
            " 0 " + std::to_string(r.resident) + " " + std::to_string(r.staff) + "\n";
  return text;
}

/// A probability that makes its event certain: every draw, 1.0 included, lies below it.
inline constexpr float kCertain = 2.0f;

/// Parameters with everything zero: no contact is sampled, nobody falls ill, every exposure has
/// probability 0, latent periods are 3 days and infectious periods 6 days; schools never close.
inline Parameters quiet_parameters() {
  Parameters p;
  p.simulations = 1;
  p.illness_incidence_to_close_schools = 2.0f;
  return p;
}

/// Sets one entry of a symmetric pair matrix on both sides of the diagonal.
template <typename T>
void set_pair(PairMatrix<T>& m, int i, int j, T weekday, T weekend) {
  m[i][j] = {weekday, weekend};
  m[j][i] = {weekday, weekend};
}

/// Latent period `L` (1 to 3) and infectious period `I` (3 to 6) for every draw.
inline void fix_periods(Parameters& p, int L, int I) {
  p.latent_period_prob_in_differenet_day = {0, 0, 0};
  if (L <= 2) p.latent_period_prob_in_differenet_day[L - 1] = kCertain;
  p.infectious_period_prob_in_differenet_day = {0, 0, 0, 0};
  if (I <= 5) p.infectious_period_prob_in_differenet_day[I - 3] = kCertain;
}

inline constexpr std::uint32_t kMultiplier = 22695477u;

constexpr std::uint32_t inverse_mod_2_32(std::uint32_t a) {
  std::uint32_t x = a;  // Newton's iteration doubles the correct low bits each time
  for (int k = 0; k < 5; ++k) x *= 2u - a * x;
  return x;
}

/// A seeded generator whose next result is `r` (0 to 32767).
inline RandomSource stream_starting_with(std::int32_t r) {
  constexpr std::uint32_t inverse = inverse_mod_2_32(kMultiplier);
  static_assert(inverse * kMultiplier == 1u);
  const std::uint32_t after_next = static_cast<std::uint32_t>(r) << 16;
  const std::uint32_t before_next = (after_next - 1u) * inverse;
  const std::uint32_t seed = (before_next - 1u) * inverse;  // seeding takes one result itself
  RandomSource rng;
  rng.seed(seed);
  return rng;
}

/// The community, parameters, thresholds, generator and run state of one test.
class Engine {
 public:
  Engine(const std::string& population, const Parameters& params, std::uint32_t seed = 1)
      : params(params), community(community_from(population, params)), run(community) {
    rng.seed(seed);
    rebuild_thresholds();
  }

  /// After changing `params`: the thresholds derived from them.
  void rebuild_thresholds() {
    draws = std::make_unique<DrawThresholds>(params);
    factors = std::make_unique<ExposureFactors>(params);
  }

  /// A new context of a run, its contact index made from the run fields as they are now. The engine
  /// keeps its place while the context lives; the context lives until the next call.
  RunContext& ctx() {
    context_.reset();
    context_ = std::make_unique<RunContext>(community, params, *draws, *factors, run);
    refresh_all();
    return *context_;
  }
  /// The contact index of the context (made now if there is none).
  ContactIndex& index() { return context().index(); }

  /// Sets a person's run fields and the contact_status byte derived from them.
  PersonState& person(std::int32_t i) { return run.persons[i]; }
  void refresh(std::int32_t i) { context().person_changed(i); }
  void refresh_all() {
    for (std::int32_t i = 1; i <= community.popsize; ++i) refresh(i);
  }
  /// Whether person i can infect today, from its run fields.
  bool infectious(std::int32_t i) const { return run.persons[i].disease_day > run.persons[i].latent_period; }
  HouseholdState& household_of(std::int32_t i) { return run.households[community.persons[i].household]; }

  Parameters params;
  Community community;
  std::unique_ptr<DrawThresholds> draws;
  std::unique_ptr<ExposureFactors> factors;
  RandomSource rng;
  RunState run;

 private:
  RunContext& context() { return context_ ? *context_ : ctx(); }

  std::unique_ptr<RunContext> context_;  // last: it refers to the members above
};

/// Records every report hook of a run, with the generator's count of draws at the end of each day.
class RecordingObserver : public RunObserver {
 public:
  explicit RecordingObserver(const RandomSource* rng = nullptr) : rng_(rng) {}

  void day_finished(const RunState& run) override {
    days.push_back(run.day);
    weekend.push_back(run.weekend);
    infections.push_back(run.run_infections);
    closing_flags.push_back(run.school_closing_flag);
    if (rng_ != nullptr) draws_at_day_end.push_back(rng_->draws());
  }
  void school_closed(SchoolLevel level, std::int32_t record, std::int32_t day) override {
    closings.emplace_back(level, record, day);
  }
  void run_finished(const RunState& run) override {
    ++finished;
    finished_on_day = run.day;
  }

  std::vector<std::int32_t> days, weekend, infections, closing_flags;
  std::vector<std::uint64_t> draws_at_day_end;
  std::vector<std::tuple<SchoolLevel, std::int32_t, std::int32_t>> closings;
  int finished = 0;
  std::int32_t finished_on_day = 0;

 private:
  const RandomSource* rng_;
};

}  // namespace orvane::testing
